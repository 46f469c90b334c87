import { describe, expect, it } from "vitest";
import type { SongView } from "@/lib/api/types";
import { deferredClient } from "@/test/deferred-client";
import type { WindowSnapshot } from "../window-ports";
import { applyValue, group, renameByPattern, renameSong, replicate, ungroupSong, type BatchClient, type BatchPorts } from "./flow";
import { batchReducer, initialBatchState, type BatchState } from "./reducer";

function harness(selection: number[], batch: Partial<BatchState> = {}, panelMemory: number | null = null) {
  const { client, answer, waiting } = deferredClient<BatchClient>();
  const w = {
    snapshot: { openCount: 1, rows: [], panelMemory } as WindowSnapshot,
    batch: { ...initialBatchState, ...batch },
    selection,
    log: [] as string[],
    banner: [] as unknown[],
  };
  const ports: BatchPorts = {
    now: () => w.snapshot,
    clearMessages: (saved) => w.log.push(saved ? "clear+saved" : "clear"),
    failed: (f) => {
      w.banner.push(f);
      return `text of ${(f as { code: string }).code}`;
    },
    rowsLoaded: () => w.log.push("rows"),
    editStateLoaded: () => w.log.push("editState"),
    detailLoaded: (i) => w.log.push(`detail ${i}`),
    songsLoaded: () => w.log.push("songs"),
    selection: () => w.selection,
    selectionCleared: () => {
      w.selection = [];
    },
    dispatchBatch: (a) => {
      w.batch = batchReducer(w.batch, a);
    },
  };
  return { client, answer, waiting, w, ports };
}

const song = (id: number, name: string, first: number, last: number): SongView => ({ id, name, first, last });

describe("batch actions", () => {
  it.each([
    ["apply", (h: ReturnType<typeof harness>) => applyValue(h.client, h.ports, "TRACK", "LEVEL", "100"), "applyBatchField", [[2, 3, 5], "TRACK", "LEVEL", "100"]],
    ["replicate", (h: ReturnType<typeof harness>) => replicate(h.client, h.ports, 2), "replicateMemory", [2, [2, 3, 5]]],
    ["rename", (h: ReturnType<typeof harness>) => renameByPattern(h.client, h.ports, " Take "), "renamePattern", [[2, 3, 5], " Take "]],
  ] as const)("%s sends the selection, closes the dialog and reloads", async (dialog, run, command, args) => {
    const h = harness([2, 3, 5], { batchDialog: dialog === "apply" ? "apply" : dialog === "replicate" ? "replicate" : "rename" }, 3);
    const done = run(h);
    expect(await h.answer(command, { changed: 3, rows: [] })).toEqual(args);
    expect(h.w.batch.batchDialog).toBeNull();
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    await done;
    expect(h.w.log).toEqual(["clear+saved", "rows", "editState", "detail 3"]);
  });

  it("a refusal stays in the open dialog, and shows there", async () => {
    const h = harness([2, 3], { batchDialog: "rename" });
    const done = renameByPattern(h.client, h.ports, "Tomá");
    await h.answer("renamePattern", { code: "edit.nameTooLong", detail: "" }, true);
    await done;
    expect(h.w.batch).toMatchObject({ batchDialog: "rename", dialogError: "text of edit.nameTooLong" });
    expect(h.w.banner).toHaveLength(1);
    expect(h.waiting()).toEqual([]);
  });
});

describe("group", () => {
  it("shows the overlapped songs, then groups on the second press and empties the selection", async () => {
    const h = harness([3, 4, 5, 6], { batchDialog: "group" });
    let done = group(h.client, h.ports, "Chorus", false);
    expect(await h.answer("createSong", { status: "conflict", affected: [song(1, "Intro", 1, 4)] })).toEqual([3, 6, "Chorus", false]);
    await done;
    expect(h.w.batch).toMatchObject({ batchDialog: "group", songConflict: [song(1, "Intro", 1, 4)] });
    done = group(h.client, h.ports, "Chorus", true);
    expect(await h.answer("createSong", { status: "created", song: song(2, "Chorus", 3, 6) })).toEqual([3, 6, "Chorus", true]);
    await h.answer("listSongs", []);
    await h.answer("editState", {});
    await done;
    expect(h.w.batch).toEqual(initialBatchState);
    expect(h.w.selection).toEqual([]);
    expect(h.w.log).toEqual(["clear", "clear", "songs", "editState"]);
  });

  it("does nothing without a selection", async () => {
    const h = harness([]);
    await group(h.client, h.ports, "X", false);
    expect(h.waiting()).toEqual([]);
  });
});

describe("song actions", () => {
  it("rename closes its dialog and reloads the songs; a refusal keeps it open with the text", async () => {
    const h = harness([], { songToRename: song(4, "Bridge", 2, 3) });
    let done = renameSong(h.client, h.ports, 4, "");
    await h.answer("renameSong", { code: "edit.noSuchSong", detail: "" }, true);
    await done;
    expect(h.w.batch).toMatchObject({ songToRename: song(4, "Bridge", 2, 3), dialogError: "text of edit.noSuchSong" });
    done = renameSong(h.client, h.ports, 4, "Coda");
    expect(await h.answer("renameSong")).toEqual([4, "Coda"]);
    await h.answer("listSongs", []);
    await h.answer("editState", {});
    await done;
    expect(h.w.batch.songToRename).toBeNull();
  });

  it("ungroup reloads the songs", async () => {
    const h = harness([]);
    const done = ungroupSong(h.client, h.ports, 9);
    expect(await h.answer("ungroupSong")).toEqual([9]);
    await h.answer("listSongs", []);
    await h.answer("editState", {});
    await done;
    expect(h.w.log).toEqual(["clear", "songs", "editState"]);
  });

  it("an answer that arrives after another scene was opened changes nothing", async () => {
    const h = harness([], { songToRename: song(4, "Bridge", 2, 3) });
    const done = renameSong(h.client, h.ports, 4, "Coda");
    h.w.snapshot = { ...h.w.snapshot, openCount: 2 };
    h.ports.dispatchBatch({ type: "batch/sceneReset" });
    await h.answer("renameSong");
    await done;
    expect(h.waiting()).toEqual([]);
    expect(h.w.log).toEqual(["clear"]);
  });
});

describe("batchReducer", () => {
  it("an open closes every dialog and forgets its target", () => {
    const s = batchReducer(
      { batchDialog: "group", songConflict: [song(1, "A", 1, 2)], songToRename: song(1, "A", 1, 2), dialogError: "x" },
      { type: "batch/sceneReset" },
    );
    expect(s).toEqual(initialBatchState);
  });

  it("a new Group press opens the plain step", () => {
    const s = batchReducer({ ...initialBatchState, batchDialog: "group", songConflict: [song(1, "A", 1, 2)] }, { type: "batch/opened", dialog: "group" });
    expect(s.songConflict).toBeNull();
  });
});
