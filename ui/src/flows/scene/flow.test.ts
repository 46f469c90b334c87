import { describe, expect, it } from "vitest";
import { FakeClient, flowHarness, openAnswers, withScene } from "@/test/fake-client";
import { clean, coded, dirty, profile, rows, summary } from "@/test/fixtures";
import { answerUnsaved } from "../unsaved/flow";
import { openScene, reloadEditState, reloadEditStateShowingFailure, requestSystemOpen, requestToolbarOpen, restoreHeldScene } from "./flow";

const saved = async () => true;
const notSaved = async () => false;

describe("openScene", () => {
  it("loads rows, edit state, songs and the profile once, and resets the scene-bound state", async () => {
    const { fake, ctx, state } = await withScene(openAnswers(5));
    ctx.dispatch({ type: "list/detailOpened", index: 2 });
    ctx.dispatch({ type: "list/batchGesture", index: 3, mode: "toggle" });
    ctx.dispatch({ type: "window/writeResult", notice: { kind: "text", key: "pedal.writeDoneBoth" } });
    await openScene(ctx, "/home/ana/Live.vandrelico/");
    expect(fake.names()).toEqual(["openScene", "listMemories", "editState", "listSongs"]);
    const s = state();
    expect(s.scene.rows).toHaveLength(5);
    expect(s.scene.openCount).toBe(2);
    expect(s.scene.packagePath).toBe("/home/ana/Live.vandrelico/");
    expect(s.scene.profile).toBe(profile);
    expect(s.list).toMatchObject({ selectedIndex: null, panelOpen: false, selection: [], selectionAnchor: null });
    expect(s.window.writeResult).toBeNull();
  });
});

describe("edit state reload", () => {
  it("applies the back end's edit state", async () => {
    const { fake, ctx, state } = await withScene();
    const reload = reloadEditState(ctx);
    await fake.answer("editState", dirty);
    await reload;
    expect(state().edits.editState).toEqual(dirty);
  });

  it("hands a failure to the caller, and the named variant shows it in the banner instead", async () => {
    const { fake, ctx, state } = await withScene();
    // The expectation is attached before the refusal, so the rejection is never left unhandled.
    const thrown = expect(reloadEditState(ctx)).rejects.toEqual(coded("app.locked"));
    await fake.refuse("editState", coded("app.locked"));
    await thrown;
    expect(state().window.errors).toEqual([]);

    const shown = reloadEditStateShowingFailure(ctx);
    await fake.refuse("editState", coded("app.locked"));
    await expect(shown).resolves.toBeUndefined();
    expect(state().window.errors).toEqual([{ kind: "failure", failure: coded("app.locked") }]);
    expect(state().edits.editState).toEqual(clean);
  });
});

describe("toolbar open", () => {
  it("opens the chosen scene at once when nothing is unsaved, forgetting the pedal", async () => {
    const fake = new FakeClient({ ...openAnswers(), pickSceneToOpen: () => "/home/ana/Set.vandrelico" });
    const { ctx, state } = flowHarness({}, fake);
    ctx.dispatch({ type: "connection/connected", volume: "/media/RC5", identity: null });
    await requestToolbarOpen(ctx);
    expect(state().scene.askOpen).toBe(false);
    expect(state().scene.rows).toHaveLength(3);
    expect(state().connection.volume).toBeNull();
  });

  it("asks first with unsaved changes; cancel keeps the scene and its history", async () => {
    const { fake, ctx, state } = await withScene({}, dirty);
    await requestToolbarOpen(ctx);
    expect(state().scene.askOpen).toBe(true);
    expect(fake.calls).toEqual([]);
    await answerUnsaved(ctx, "cancel", saved);
    expect(state().scene.askOpen).toBe(false);
    expect(fake.calls).toEqual([]);
    expect(state().scene.openCount).toBe(1);
  });

  it("discard goes on to the file dialog; a cancelled dialog keeps everything", async () => {
    const { fake, ctx, state } = await withScene({ pickSceneToOpen: () => null }, dirty);
    await requestToolbarOpen(ctx);
    await answerUnsaved(ctx, "discard", saved);
    expect(fake.names()).toEqual(["pickSceneToOpen"]);
    expect(state().scene.askOpen).toBe(false);
    expect(state().scene.rows).toEqual(rows(3));
  });

  it("save first opens only once the save succeeded", async () => {
    const { fake, ctx, state } = await withScene({ pickSceneToOpen: () => null }, dirty);
    await requestToolbarOpen(ctx);
    await answerUnsaved(ctx, "save", notSaved);
    expect(state().scene.askOpen).toBe(true);
    expect(fake.calls).toEqual([]);
    await answerUnsaved(ctx, "save", saved);
    expect(fake.names()).toEqual(["pickSceneToOpen"]);
  });

  it("shows a refused open in the banner", async () => {
    const fake = new FakeClient({ pickSceneToOpen: () => "/x" });
    const { ctx, state } = flowHarness({}, fake);
    const done = requestToolbarOpen(ctx);
    await fake.refuse("openScene", coded("open.notAPedalFolder"));
    await done;
    expect(state().window.errors).toEqual([{ kind: "failure", failure: coded("open.notAPedalFolder") }]);
    expect(state().scene.openCount).toBe(0);
  });
});

describe("open from the system", () => {
  it("opens at once when clean, clearing the pedal notice", async () => {
    const fake = new FakeClient(openAnswers());
    const { ctx, state } = flowHarness({}, fake);
    ctx.dispatch({ type: "window/pedalNotice", notice: { kind: "text", key: "pedal.disconnected" } });
    await requestSystemOpen(ctx, "/home/ana/Set.vandrelico");
    expect(state().scene.packagePath).toBe("/home/ana/Set.vandrelico");
    expect(state().window.pedalNotice).toBeNull();
  });

  it("waits for the answer when there are unsaved changes", async () => {
    const { fake, ctx, state } = await withScene(openAnswers(), dirty);
    await requestSystemOpen(ctx, "/home/ana/Set.vandrelico");
    expect(state().scene.openRequest).toBe("/home/ana/Set.vandrelico");
    expect(fake.calls).toEqual([]);
    await answerUnsaved(ctx, "discard", saved);
    expect(fake.waiting).toBeDefined();
    expect(fake.callsOf("openScene")[0].args).toEqual(["/home/ana/Set.vandrelico"]);
    expect(state().scene.openRequest).toBeNull();
    expect(state().edits.editState).toEqual(clean);
    expect(state().scene.scene).toEqual(summary());
  });
});

describe("rows reloaded", () => {
  it("keep the objects of unchanged rows, so only the changed rows redraw", async () => {
    const { mergeRows } = await import("./reducer");
    const before = rows(3);
    const after = rows(3).map((r) => (r.index === 2 ? { ...r, name: "NEW" } : r));
    const merged = mergeRows(before, after);
    expect(merged[0]).toBe(before[0]);
    expect(merged[1]).toBe(after[1]);
    expect(merged[2]).toBe(before[2]);
    expect(mergeRows(before, rows(3))).toBe(before);
    expect(mergeRows(before, rows(2))).toEqual(rows(2));
  });
});

describe("an open right after a field edit", () => {
  it("waits for the edit's answer and then asks, since the scene became unsaved", async () => {
    const { editMemoryField } = await import("../edits/flow");
    const { fake, ctx, state } = await withScene();
    const edit = editMemoryField(ctx, 1, "NAME", "NAME", "NEW");
    const open = requestToolbarOpen(ctx);
    await fake.answer("editMemoryField");
    await fake.answer("listMemories", rows(3));
    await fake.answer("getMemory", null);
    await fake.answer("editState", dirty);
    await edit;
    await open;
    expect(state().scene.askOpen).toBe(true);
    expect(fake.callsOf("pickSceneToOpen")).toHaveLength(0);
  });
});

describe("a page loaded again", () => {
  const held = { summary: summary("Held"), origin: { kind: "pedal" as const, path: "/Volumes/BOSS RC-5" }, saved_as_package: false };

  it("shows the scene the back end still holds, with nothing selected", async () => {
    const fake = new FakeClient({ ...openAnswers(4, dirty), heldScene: () => held });
    const { ctx, state } = flowHarness({}, fake);
    await restoreHeldScene(ctx);
    expect(fake.names()).toEqual(["heldScene", "listMemories", "editState", "listSongs", "getProfile"]);
    const s = state();
    expect(s.scene.scene?.name).toBe("Held");
    expect(s.scene.rows).toHaveLength(4);
    expect(s.scene.packagePath).toBeNull();
    expect(s.edits.editState.dirty).toBe(true);
    expect(s.list).toMatchObject({ selectedIndex: null, panelOpen: false, selection: [] });
  });

  it("keeps the welcome screen when nothing is held, and yields to an open that began first", async () => {
    const none = new FakeClient({ heldScene: () => null });
    const first = flowHarness({}, none);
    await restoreHeldScene(first.ctx);
    expect(none.names()).toEqual(["heldScene"]);
    expect(first.state().scene.scene).toBeNull();

    const fake = new FakeClient(openAnswers());
    const { ctx, state } = flowHarness({}, fake);
    const restoring = restoreHeldScene(ctx);
    await openScene(ctx, "/home/ana/Set.vandrelico");
    await fake.answer("heldScene", held);
    await restoring;
    expect(state().scene.scene?.name).toBe("RC-5");
    expect(state().scene.openCount).toBe(1);
  });

  it("a package the back end holds is the scene's package again", async () => {
    const fake = new FakeClient({ ...openAnswers(), heldScene: () => ({ ...held, origin: { kind: "package", path: "/home/ana/Set.vandrelico" } }) });
    const { ctx, state } = flowHarness({}, fake);
    await restoreHeldScene(ctx);
    expect(state().scene.packagePath).toBe("/home/ana/Set.vandrelico");
  });
});
