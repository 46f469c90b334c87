import { describe, expect, it } from "vitest";
import { withScene } from "@/test/fake-client";
import { coded, detail, dirty, nothingChanged, rows } from "@/test/fixtures";
import { followSelection } from "../detail/flow";
import { editMemoryField, editSystemField, undoOrRedo } from "./flow";

async function withPanel() {
  const s = await withScene();
  s.ctx.dispatch({ type: "list/detailOpened", index: 2 });
  void followSelection(s.ctx);
  await s.fake.answer("getMemory", detail(2));
  s.fake.calls = [];
  return s;
}

describe("memory field edit", () => {
  it("answers the refusal itself to the field, reloads the stored value and leaves the banner empty", async () => {
    const { fake, ctx, state } = await withPanel();
    const answer = editMemoryField(ctx, 2, "MASTER", "Tempo", "120");
    await fake.refuse("editMemoryField", coded("edit.invalidValue"));
    await fake.answer("getMemory", detail(2, { "MASTER/Tempo": "1200" }));
    expect(await answer).toEqual(coded("edit.invalidValue"));
    expect(fake.names()).toEqual(["editMemoryField", "getMemory"]);
    expect(state().window.errors).toEqual([]);
  });

  it("shows a reload that fails after a stored value in the banner, not under the field", async () => {
    const { fake, ctx, state } = await withPanel();
    const answer = editMemoryField(ctx, 2, "MASTER", "Tempo", "130.0");
    await fake.answer("editMemoryField");
    await fake.refuse("listMemories", coded("app.locked"));
    expect(await answer).toBeNull();
    expect(state().window.errors).toEqual([{ kind: "failure", failure: coded("app.locked") }]);
  });

  it("reloads the rows, the memory and the edit state after a stored value", async () => {
    const { fake, ctx, state } = await withPanel();
    const answer = editMemoryField(ctx, 2, "MASTER", "Tempo", "130.0");
    expect(fake.waiting("editMemoryField")[0].args).toEqual([2, "MASTER", "Tempo", "130.0"]);
    await fake.answer("editMemoryField");
    await fake.answer("listMemories", rows(3).map((r) => (r.index === 2 ? { ...r, tempo_tenths: 1300 } : r)));
    await fake.answer("getMemory", detail(2, { "MASTER/Tempo": "1300" }));
    await fake.answer("editState", dirty);
    expect(await answer).toBeNull();
    expect(state().scene.rows[1].tempo_tenths).toBe(1300);
    expect(state().detail.detail).toEqual(detail(2, { "MASTER/Tempo": "1300" }));
    expect(state().edits.editState).toEqual(dirty);
  });
});

describe("system field edit", () => {
  it("reloads the values after a refusal and answers the refusal", async () => {
    const { fake, ctx, state } = await withScene();
    const answer = editSystemField(ctx, "SETUP", "MemNum", "100");
    await fake.refuse("editSystemField", coded("edit.invalidValue"));
    await fake.answer("getSystem", [{ section: "SETUP", name: "MemNum", raw: "0", display: null }]);
    expect(await answer).toEqual(coded("edit.invalidValue"));
    expect(state().system.values).toHaveLength(1);
    expect(state().window.errors).toEqual([]);
  });
});

describe("undo and redo", () => {
  it("reloads nothing when the history had nothing to undo", async () => {
    const { fake, ctx } = await withScene();
    const done = undoOrRedo(ctx, "undo");
    await fake.answer("undo", nothingChanged);
    await done;
    expect(fake.names()).toEqual(["undo"]);
  });

  it("reloads what the step changed: rows, edit state, the shown memory, system and songs", async () => {
    const { fake, ctx, state } = await withPanel();
    const done = undoOrRedo(ctx, "redo");
    await fake.answer("redo", { memories: [2], system_changed: true, songs_changed: true });
    await fake.answer("listMemories", rows(3));
    await fake.answer("editState", dirty);
    await fake.answer("getMemory", detail(2, { "MASTER/Tempo": "1250" }));
    await fake.answer("listSongs", [{ id: 1, name: "S", first: 1, last: 2 }]);
    await done;
    expect(fake.names()).toEqual(["redo", "listMemories", "editState", "getMemory", "listSongs"]);
    expect(state().system.reload).toBe(1);
    expect(state().detail.audioVersion).toBe(1);
    expect(state().scene.songs).toHaveLength(1);
    expect(state().detail.detail).toEqual(detail(2, { "MASTER/Tempo": "1250" }));
  });

  it("waits for an edit on its way, so the step undone is the one just typed", async () => {
    const { fake, ctx } = await withPanel();
    const edit = editMemoryField(ctx, 2, "MASTER", "Tempo", "130.0");
    const done = undoOrRedo(ctx, "undo");
    await fake.answer("editMemoryField");
    expect(fake.names()).not.toContain("undo");
    await fake.answer("listMemories", rows(3));
    await fake.answer("getMemory", detail(2, { "MASTER/Tempo": "1300" }));
    await fake.answer("editState", dirty);
    await edit;
    await fake.answer("undo", nothingChanged);
    await done;
    expect(fake.names().at(-1)).toBe("undo");
  });

  it("shows a failure in the banner", async () => {
    const { fake, ctx, state } = await withScene();
    const done = undoOrRedo(ctx, "undo");
    await fake.refuse("undo", coded("app.locked"));
    await done;
    expect(state().window.errors).toEqual([{ kind: "failure", failure: coded("app.locked") }]);
  });
});
