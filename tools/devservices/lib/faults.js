// The fault queue the services share: faults are tried in the order they were queued.

// The first active fault for this path; a counted fault is used up by the requests it hits.
export function takeFault(state, path) {
  const index = state.faults.findIndex((fault) => fault.path === undefined || fault.path === path);
  if (index < 0) return null;
  const fault = state.faults[index];
  if (fault.count !== undefined && --fault.count === 0) state.faults.splice(index, 1);
  return fault;
}
