// The title bar's clear-resources dialog: ask, clearing, cleared, or refused while the launcher
// is busy with the game files.
import { reactive } from 'vue'
import * as shell from '../shell.js'

export const STAGES = { ASK: 1, CLEARING: 2, CLEARED: 3, REFUSED: 4 }

// Start-button states in which the game files are being written.
const BUSY_STATES = [2, 4, 5]

export function createClearDialog() {
  const state = reactive({ stage: STAGES.ASK, text: 'top.tx32', open: false })

  function set(stage, text) {
    state.stage = stage
    state.text = text
  }

  return {
    state,
    // Runs whenever the menu opens or closes or the start-button state changes; the launcher
    // answers game_setup with "clearGame".
    refresh(buttonState) {
      if (BUSY_STATES.includes(buttonState)) return set(STAGES.REFUSED, 'top.tx35')
      set(STAGES.ASK, 'top.tx32')
      shell.invoke('game_setup').catch(() => {})
    },
    // "clearGame": true when the game runs, which refuses the clearing.
    onClearGame(message) {
      if (message !== 'openGame') return false
      set(STAGES.REFUSED, 'top.tx36')
      return true
    },
    toggle() {
      state.open = !state.open
    },
    clear() {
      set(STAGES.CLEARING, 'top.tx33')
      shell.invoke('remove_game_client').then(
        (value) => value === null && set(STAGES.CLEARED, 'top.tx34'),
        () => set(STAGES.ASK, 'top.tx32'),
      )
    },
    // Closes the dialog; true when a completed clear asks for a new version check.
    close() {
      state.open = false
      return state.stage === STAGES.CLEARED
    },
  }
}
