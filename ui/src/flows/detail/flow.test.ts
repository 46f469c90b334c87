import { describe, expect, it } from "vitest";
import { withScene } from "@/test/fake-client";
import { coded, detail } from "@/test/fixtures";
import { editMemoryField } from "../edits/flow";
import { followSelection } from "./flow";

describe("detail loading", () => {
  it("shows the memory selected last, whatever order the answers come in", async () => {
    const { fake, ctx, state } = await withScene();
    ctx.dispatch({ type: "list/detailOpened", index: 1 });
    void followSelection(ctx);
    ctx.dispatch({ type: "list/selected", index: 2 });
    void followSelection(ctx);
    // Memory 2's answer first, then the stale one for memory 1.
    const [first, second] = fake.callsOf("getMemory");
    await fake.answerCall(second, detail(2));
    await fake.answerCall(first, detail(1));
    expect(state().detail.detail?.index).toBe(2);
  });

  it("drops an older answer for the same memory once a newer one is applied", async () => {
    const { fake, ctx, state } = await withScene();
    ctx.dispatch({ type: "list/detailOpened", index: 1 });
    void followSelection(ctx);
    void followSelection(ctx);
    const [older, newer] = fake.callsOf("getMemory");
    await fake.answerCall(newer, detail(1, { "MASTER/Tempo": "1300" }));
    await fake.answerCall(older, detail(1, { "MASTER/Tempo": "1200" }));
    expect(state().detail.detail).toEqual(detail(1, { "MASTER/Tempo": "1300" }));
  });

  it("reloads the memory that was edited and leaves the panel alone once another one is shown", async () => {
    const { fake, ctx, state } = await withScene();
    ctx.dispatch({ type: "list/detailOpened", index: 1 });
    void followSelection(ctx);
    await fake.answer("getMemory", detail(1));
    const edit = editMemoryField(ctx, 1, "MASTER", "Tempo", "130.0");
    // The user moves on to memory 2 while the edit is on its way.
    ctx.dispatch({ type: "list/selected", index: 2 });
    void followSelection(ctx);
    await fake.answer("getMemory", detail(2));
    await fake.answer("editMemoryField");
    await fake.answer("listMemories", []);
    const reload = await fake.answer("getMemory", detail(1, { "MASTER/Tempo": "1300" }));
    expect(reload.args).toEqual([1]);
    await fake.answer("editState", { can_undo: true, can_redo: false, dirty: true });
    expect(await edit).toBeNull();
    expect(state().detail.detail).toEqual(detail(2));
  });

  it("forgets a failure for a memory that is no longer wanted", async () => {
    const { fake, ctx, state } = await withScene();
    ctx.dispatch({ type: "list/detailOpened", index: 1 });
    void followSelection(ctx);
    ctx.dispatch({ type: "list/panelClosed" });
    void followSelection(ctx);
    await fake.refuse("getMemory", coded("edit.noSuchMemory"));
    expect(state().window.errors).toEqual([]);
    expect(state().detail.detail).toBeNull();
  });
});
