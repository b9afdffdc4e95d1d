// The in-page debug console, loaded on first use; there is only ever one.
let opening = null

export function openDebugConsole() {
  opening ??= import('vconsole').then(
    ({ default: VConsole }) => new VConsole({ defaultPlugins: ['system', 'network', 'element', 'storage'] }),
  )
  return opening.then((console) => console.show())
}
