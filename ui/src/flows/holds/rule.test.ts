import { describe, expect, it } from "vitest";
import type { DeviceProfile, SongView } from "@/lib/api/types";
import { dialogOpen } from "./rule";
import { initialState, type AppState } from "@/app/state";

// A value whose content does not matter here, only that it is there.
const some = {} as never;
const profile = { id: "rc-5", memory_count: 99, sections: [] } as unknown as DeviceProfile;

type Patch = { [K in keyof AppState]?: Partial<AppState[K]> };
function stateWith(patch: Patch): AppState {
  const s = { ...initialState } as Record<string, unknown>;
  for (const [k, v] of Object.entries(patch)) s[k] = { ...(initialState as unknown as Record<string, object>)[k], ...v };
  return s as unknown as AppState;
}

describe("dialogOpen", () => {
  it.each<[string, Patch, boolean]>([
    ["nothing asked", {}, false],
    ["the settings", { window: { settingsOpen: true } }, true],
    ["the quit question", { window: { askQuit: true } }, true],
    ["the disconnect question", { pedal: { askDisconnect: true } }, true],
    ["the connection question", { connection: { pendingConnection: some } }, true],
    ["the open question", { scene: { askOpen: true } }, true],
    ["the open question of a handed-over package", { scene: { openRequest: "/a.vandrelico" } }, true],
    ["apply value with a profile", { batch: { batchDialog: "apply" }, scene: { profile } }, true],
    ["apply value before the profile came (not drawn)", { batch: { batchDialog: "apply" } }, false],
    ["replicate", { batch: { batchDialog: "replicate" } }, true],
    ["rename by pattern with a profile", { batch: { batchDialog: "rename" }, scene: { profile } }, true],
    ["rename by pattern without a profile (not drawn)", { batch: { batchDialog: "rename" } }, false],
    ["group with a selection", { batch: { batchDialog: "group" }, list: { selection: [2, 3] } }, true],
    ["group with no selection (not drawn)", { batch: { batchDialog: "group" } }, false],
    ["rename a song", { batch: { songToRename: { id: 1 } as unknown as SongView } }, true],
    ["the tempo fit", { audio: { fitRequest: some } }, true],
    ["the write question with a pedal", { pedal: { pendingWrite: some }, connection: { volume: "/media/RC5" } }, true],
    ["the write question without a pedal (not drawn)", { pedal: { pendingWrite: some } }, false],
    ["the write running", { pedal: { writing: true } }, true],
    ["the save-with-audio question", { save: { saveQuestion: some } }, true],
    ["the save progress or its failure", { save: { saveProgress: some } }, true],
    ["the interrupted-write notice", { pedal: { interruptedNotice: some } }, true],
    ["the pedal file notice", { pedal: { fileNotice: some } }, true],
    ["a replace notice (a toast, not a dialog)", { audio: { replaceToast: { index: 4, pasos: 1 } } }, false],
  ])("%s → %s", (_name, patch, open) => {
    expect(dialogOpen(stateWith(patch))).toBe(open);
  });
});
