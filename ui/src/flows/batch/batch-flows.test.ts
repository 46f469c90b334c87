import { describe, expect, it, vi } from "vitest";
import type { AppState } from "@/app/state";
import type { SongView } from "@/lib/api/types";
import { flowHarness } from "@/test/fake-client";
import { summary } from "@/test/fixtures";
import { applyValue, group, renameByPattern, renameSong, replicate } from "./flow";
import { initialBatch, type BatchState } from "./reducer";

const scene = summary("x");
const song = (id: number, name: string, first: number, last: number): SongView => ({ id, name, first, last });

function withSelection(selection: number[], batch: Partial<BatchState> = {}, panel: number | null = null) {
  return (s: AppState): AppState => ({
    ...s,
    scene: { ...s.scene, scene, openCount: 1 },
    list: { ...s.list, selection, selectionAnchor: selection[0] ?? null, panelOpen: panel !== null, selectedIndex: panel },
    detail: { ...s.detail, index: panel },
    batch: { ...s.batch, ...batch },
  });
}

type Harness = ReturnType<typeof flowHarness>;

describe("batch actions", () => {
  it.each([
    ["apply", (h: Harness) => applyValue(h.ctx, "TRACK", "LEVEL", "100"), "applyBatchField", [[2, 3, 5], "TRACK", "LEVEL", "100"]],
    ["replicate", (h: Harness) => replicate(h.ctx, 2), "replicateMemory", [2, [2, 3, 5]]],
    ["rename", (h: Harness) => renameByPattern(h.ctx, " Take "), "renamePattern", [[2, 3, 5], " Take "]],
  ] as const)("%s sends the selection, closes the dialog and reloads", async (dialog, run, command, args) => {
    const h = flowHarness(withSelection([2, 3, 5], { batchDialog: dialog }, 3));
    const done = run(h);
    expect((await h.answer(command, { changed: 3, rows: [] })).args).toEqual(args);
    expect(h.state().batch.batchDialog).toBeNull();
    await h.answer("listMemories", []);
    await h.answer("editState", { can_undo: true, can_redo: false, dirty: true });
    expect((await h.answer("getMemory", null)).args).toEqual([3]);
    await done;
    expect(h.state().edits.editState.can_undo).toBe(true);
    expect(h.waiting()).toEqual([]);
  });

  it("a refusal stays in the open dialog, shown there and in the banner", async () => {
    const h = flowHarness(withSelection([2, 3], { batchDialog: "rename" }));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failure = { code: "edit.nameTooLong", detail: "" };
    const done = renameByPattern(h.ctx, "Tomá");
    await h.refuse("renamePattern", failure);
    await done;
    expect(h.state().batch).toMatchObject({ batchDialog: "rename", dialogError: failure });
    expect(h.state().window.errors).toEqual([{ kind: "failure", failure }]);
    expect(h.waiting()).toEqual([]);
  });
});

describe("group", () => {
  it("shows the overlapped songs, then groups on the second press and empties the selection", async () => {
    const h = flowHarness(withSelection([3, 4, 5, 6], { batchDialog: "group" }));
    let done = group(h.ctx, "Chorus", false);
    expect((await h.answer("createSong", { status: "conflict", affected: [song(1, "Intro", 1, 4)] })).args).toEqual([3, 6, "Chorus", false]);
    await done;
    expect(h.state().batch).toMatchObject({ batchDialog: "group", songConflict: [song(1, "Intro", 1, 4)] });
    done = group(h.ctx, "Chorus", true);
    expect((await h.answer("createSong", { status: "created", song: song(2, "Chorus", 3, 6) })).args).toEqual([3, 6, "Chorus", true]);
    await h.answer("listSongs", [song(1, "Intro", 1, 2), song(2, "Chorus", 3, 6)]);
    await h.answer("editState", { can_undo: true, can_redo: false, dirty: true });
    await done;
    expect(h.state().batch).toEqual(initialBatch);
    expect(h.state().list.selection).toEqual([]);
    expect(h.state().scene.songs).toHaveLength(2);
  });

  it("does nothing without a selection", async () => {
    const h = flowHarness(withSelection([]));
    await group(h.ctx, "X", false);
    expect(h.waiting()).toEqual([]);
  });
});

describe("song rename", () => {
  it("closes its dialog and reloads the songs; a refusal keeps it open with the failure", async () => {
    const h = flowHarness(withSelection([], { songToRename: song(4, "Bridge", 2, 3) }));
    vi.spyOn(console, "error").mockImplementation(() => {});
    let done = renameSong(h.ctx, 4, "x".repeat(300));
    await h.refuse("renameSong", { code: "edit.noSuchSong", detail: "" });
    await done;
    expect(h.state().batch).toMatchObject({ songToRename: song(4, "Bridge", 2, 3), dialogError: { code: "edit.noSuchSong" } });
    done = renameSong(h.ctx, 4, "Coda");
    expect((await h.answer("renameSong")).args).toEqual([4, "Coda"]);
    await h.answer("listSongs", []);
    await h.answer("editState", { can_undo: true, can_redo: false, dirty: true });
    await done;
    expect(h.state().batch.songToRename).toBeNull();
  });

  it("an open closes the dialog and forgets its song, and a late answer changes nothing", async () => {
    const h = flowHarness(withSelection([5], { songToRename: song(4, "Bridge", 2, 3), batchDialog: "group", songConflict: [] }));
    const done = renameSong(h.ctx, 4, "Coda");
    h.ctx.dispatch({ type: "scene/opened", scene, path: "/other" });
    expect(h.state().batch).toEqual(initialBatch);
    await h.answer("renameSong");
    await done;
    expect(h.waiting()).toEqual([]);
  });
});
