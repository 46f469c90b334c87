// The package save. Placeholder until the save flow with its progress and the save-with-audio
// question lands here; every caller (the Save button, Command+S, "Save first" of the
// unsaved-changes questions) already goes through `save`.
import type { FlowContext } from "../context";

/** Saves the scene as a package; answers whether it was saved. */
export async function save(_ctx: FlowContext): Promise<boolean> {
  return false;
}
