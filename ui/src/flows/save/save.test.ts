import { afterEach, describe, expect, it, vi } from "vitest";
import { savePedalScene } from "../pedal/flow";
import { runHeld } from "../holds/run";
import { openScene, requestToolbarOpen } from "../scene/flow";
import { requestQuit } from "../window/quit";
import { saveReducer, initialSave } from "./reducer";
import { answerSaveQuestion, save } from "./flow";
import { flowHarness, sceneShown, settle } from "@/test/fake-client";
import { clean, dirty, summary } from "@/test/fixtures";

/** Lets a drawing frame pass, as progress events are taken once per frame. */
const frame = () => new Promise((r) => setTimeout(r, 40));

afterEach(() => vi.restoreAllMocks());

const plan = (files: number) => ({ files, total_bytes: files * 1000, free_bytes: null });

describe("save", () => {
  it("proposes a package's own name and place", async () => {
    const h = flowHarness(sceneShown({ scene: { packagePath: "/home/u/Live.vandrelico" } }));
    const done = save(h.ctx);
    await settle();
    const call = h.take("pickPackageDestination");
    expect(call.args).toEqual(["Live", "/home/u/Live.vandrelico"]);
    call.resolve(null);
    expect(await done).toBe(false);
  });

  it("without audio saves with no dialog; proposes the device and today's date for a scene never saved", async () => {
    const h = flowHarness(sceneShown({ scene: { profile: { display_name: "BOSS RC-5" } as never } }));
    const done = save(h.ctx);
    await settle();
    const call = h.take("pickPackageDestination");
    expect(call.args[0]).toMatch(/^BOSS RC-5 \d{4}-\d{2}-\d{2}$/);
    expect(call.args[1]).toBeNull();
    call.resolve("/home/u/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(0));
    await settle();
    expect(h.state().save.saveProgress).toBeNull();
    expect(h.state().save.saveQuestion).toBeNull();
    expect(h.progress.subscribed).toBe(0);
    h.take("saveScene").resolve("/home/u/Set.vandrelico");
    await settle();
    h.take("editState").resolve(clean);
    expect(await done).toBe(true);
    expect(h.state().scene.packagePath).toBe("/home/u/Set.vandrelico");
    expect(h.state().edits.editState).toEqual(clean);
  });

  it("asks before copying audio, shows the copy and ends the progress subscription", async () => {
    const h = flowHarness(sceneShown());
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/home/u/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(5));
    await settle();
    expect(h.state().save.saveQuestion?.plan.files).toBe(5);
    answerSaveQuestion(h.ctx, true);
    await settle();
    expect(h.state().save.saveQuestion).toBeNull();
    expect(h.state().save.saveProgress).toEqual({ done: 0, total: 5 });
    h.progress.handler!({ done: 0, total: 5 });
    h.progress.handler!({ done: 2, total: 5 });
    await frame();
    expect(h.state().save.saveProgress).toEqual({ done: 2, total: 5 });
    h.progress.handler!({ done: 3, total: 5 });
    await frame();
    h.progress.handler!({ done: 9, total: 0 }); // no total: not a progress of this copy
    await frame();
    expect(h.state().save.saveProgress).toEqual({ done: 3, total: 5 });
    h.take("saveScene").resolve("/home/u/Set.vandrelico");
    await settle();
    h.take("editState").resolve(clean);
    expect(await done).toBe(true);
    expect(h.state().save.saveProgress).toBeNull();
    expect(h.progress).toMatchObject({ subscribed: 1, ended: 1 });
    expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "window/savedTo", path: "/home/u/Set.vandrelico" });
    expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "scene/packageSaved", path: "/home/u/Set.vandrelico" });
    expect(h.state().save.running).toBe(0);
  });

  it("a copy that fails turns the dialog into its failure form; later events change nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown());
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/mnt/small/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(2));
    await settle();
    answerSaveQuestion(h.ctx, true);
    await settle();
    const handler = h.progress.handler!;
    const failure = { code: "save.noSpace", detail: "sin espacio" };
    h.take("saveScene").reject(failure);
    expect(await done).toBe(false);
    expect(h.state().save.saveProgress).toEqual({ done: 0, total: 2, fallo: failure });
    handler({ done: 1, total: 2 });
    await frame();
    expect(h.state().save.saveProgress?.fallo).toBe(failure);
    expect(h.progress.ended).toBe(1);
    expect(h.actionsOutside("save", "pedal").some((a) => a.type === "window/failed")).toBe(false);
  });

  it.each([
    ["a cancelled destination", "destination"],
    ["a No to the audio question", "question"],
  ])("%s answers no and saves nothing", async (_, where) => {
    const h = flowHarness(sceneShown());
    const done = save(h.ctx);
    await settle();
    if (where === "destination") {
      h.take("pickPackageDestination").resolve(null);
    } else {
      h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
      await settle();
      h.take("planAudioSave").resolve(plan(1));
      await settle();
      answerSaveQuestion(h.ctx, false);
    }
    expect(await done).toBe(false);
    expect(h.waiting()).toHaveLength(0);
    expect(h.state().save.running).toBe(0);
  });

  it("stops when another scene was opened while the destination was asked", async () => {
    const h = flowHarness(sceneShown());
    const done = save(h.ctx);
    await settle();
    h.set((s) => ({ ...s, scene: { ...s.scene, openCount: 2 } }));
    h.take("pickPackageDestination").resolve("/x/Old.vandrelico");
    expect(await done).toBe(false);
    expect(h.waiting("planAudioSave")).toHaveLength(0);
  });

  it("a failure before the copy shows in the banner", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown());
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
    await settle();
    h.take("planAudioSave").reject({ code: "save.io", detail: "x" });
    expect(await done).toBe(false);
    expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "window/failed", failure: { code: "save.io", detail: "x" } });
  });
});

describe("another scene opened while a save is under way", () => {
  const other = summary("Other");
  const stoppedNotice = { kind: "text", key: "toolbar.saveStopped" };

  /** Runs a save up to the step named, leaving that step's answer pending. */
  async function saveUntil(h: ReturnType<typeof flowHarness>, step: "destination" | "plan" | "question") {
    const done = save(h.ctx);
    await settle();
    if (step === "destination") return { done };
    h.take("pickPackageDestination").resolve("/x/Stale.vandrelico");
    await settle();
    if (step === "plan") return { done };
    h.take("planAudioSave").resolve(plan(2));
    await settle();
    expect(h.state().save.saveQuestion).not.toBeNull();
    return { done };
  }

  /** Answers the step the save waits on: the destination, the plan, or Save in the question. */
  async function answerStep(h: ReturnType<typeof flowHarness>, step: "destination" | "plan" | "question") {
    if (step === "destination") h.take("pickPackageDestination").resolve("/x/Stale.vandrelico");
    else if (step === "plan") h.take("planAudioSave").resolve(plan(2));
    else answerSaveQuestion(h.ctx, true);
    await settle();
  }

  // An open under way (the open itself is not held: what asks for one waits before it starts);
  // whether its reply came back yet or not, the back end may have run it before the save, so the
  // save must not go on.
  it.each([
    ["destination", "answered"],
    ["destination", "still on its way"],
    ["plan", "answered"],
    ["plan", "still on its way"],
    ["question", "answered"],
    ["question", "still on its way"],
  ] as const)("an open while the %s is waited for (%s) stops the save before it writes, and says so", async (step, reply) => {
    const h = flowHarness(sceneShown({ scene: { packagePath: null } }));
    const { done } = await saveUntil(h, step);
    const opening = openScene(h.ctx, "/Volumes/BOSS RC-5");
    await settle();
    if (reply === "answered") {
      h.take("openScene").resolve(other);
      await settle();
      expect(h.state().scene.openCount).toBe(2);
    }
    await answerStep(h, step);
    expect(await done).toBe(false);
    expect(h.waiting().filter((c) => c.name === "saveScene" || c.name === "planAudioSave")).toHaveLength(0);
    expect(h.state().window.errors).toEqual([stoppedNotice]);
    expect(h.state().window.savedTo).toBeNull();
    expect(h.state().save).toMatchObject({ saveQuestion: null, saveProgress: null, running: 0 });
    expect(h.state().scene.packagePath).toBeNull();
    void opening;
  });

  it("a No to the question after such an open stops without a word", async () => {
    const h = flowHarness(sceneShown());
    const { done } = await saveUntil(h, "question");
    void openScene(h.ctx, "/x/Other.vandrelico");
    await settle();
    answerSaveQuestion(h.ctx, false);
    expect(await done).toBe(false);
    expect(h.state().window.errors).toEqual([]);
  });

  it.each(["plan", "question", "progress"] as const)(
    "the toolbar's Open during the %s waits: the save writes the scene it began with, then the Open runs",
    async (phase) => {
      const h = flowHarness(sceneShown());
      const done = save(h.ctx);
      await settle();
      h.take("pickPackageDestination").resolve("/x/Stale.vandrelico");
      await settle();
      const click = () => requestToolbarOpen(h.ctx);
      if (phase === "plan") await click();
      h.take("planAudioSave").resolve(plan(2));
      await settle();
      if (phase === "question") await click();
      answerSaveQuestion(h.ctx, true);
      await settle();
      if (phase === "progress") await click();
      expect(h.state().holds.queue).toEqual([{ kind: "toolbarOpen" }]);
      expect(h.waiting("pickSceneToOpen")).toHaveLength(0);
      runHeld(h.ctx); // nothing yet: the save still holds it
      await settle();
      expect(h.waiting("pickSceneToOpen")).toHaveLength(0);
      h.take("saveScene").resolve("/x/Stale.vandrelico");
      await settle();
      h.take("editState").resolve(clean);
      expect(await done).toBe(true);
      expect(h.state().scene.packagePath).toBe("/x/Stale.vandrelico");

      runHeld(h.ctx);
      await settle();
      expect(h.state().holds.queue).toEqual([]);
      h.take("pickSceneToOpen").resolve("/x/Other.vandrelico");
      await settle();
      h.take("openScene").resolve(other);
      await settle();
      expect(h.state().scene).toMatchObject({ scene: other, openCount: 2, packagePath: "/x/Other.vandrelico" });
      // The Open was asked for before the save ended: what the save did stays said.
      expect(h.state().window.savedTo).toBe("/x/Stale.vandrelico");
    },
  );

  it("a held Open with unsaved changes left by a failed save asks first", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Stale.vandrelico");
    await settle();
    await requestToolbarOpen(h.ctx);
    h.take("planAudioSave").reject({ code: "save.io", detail: "x" });
    expect(await done).toBe(false);
    runHeld(h.ctx);
    await settle();
    expect(h.state().scene.askOpen).toBe(true);
    expect(h.waiting("pickSceneToOpen")).toHaveLength(0);
  });

  it("the toolbar's Open during a save of the pedal's content waits for it too", async () => {
    const h = flowHarness(sceneShown({ connection: { volume: "/Volumes/BOSS RC-5" } }));
    const backup = savePedalScene(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Before.vandrelico");
    await settle();
    await requestToolbarOpen(h.ctx);
    h.take("planPedalScene").resolve(plan(1));
    await settle();
    answerSaveQuestion(h.ctx, true);
    await settle();
    h.take("savePedalScene").resolve("/x/Before.vandrelico");
    await backup;
    expect(h.waiting("pickSceneToOpen")).toHaveLength(0);
    expect(h.state().pedal.pedalSceneSaved).toBe("Before");
    runHeld(h.ctx);
    await settle();
    expect(h.waiting("pickSceneToOpen")).toHaveLength(1);
  });
});

describe("a quit during a save", () => {
  async function startSave(h: ReturnType<typeof flowHarness>) {
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(0));
    await settle();
    return { done };
  }

  it("waits for the save, then closes", async () => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    const { done } = await startSave(h);
    requestQuit(h.ctx);
    expect(h.state().pedal.quitHeld).toBe("save");
    expect(h.waiting("closeApp")).toHaveLength(0);
    h.take("saveScene").resolve("/x/Set.vandrelico");
    await settle();
    h.take("editState").resolve(clean);
    await done;
    await settle();
    expect(h.waiting("closeApp")).toHaveLength(1);
    expect(h.state().pedal.quitHeld).toBeNull();
  });

  it("stays open after a failed save, with the failure shown", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    const { done } = await startSave(h);
    requestQuit(h.ctx);
    h.take("saveScene").reject({ code: "save.io", detail: "x" });
    await done;
    await settle();
    expect(h.waiting("closeApp")).toHaveLength(0);
    expect(h.state().pedal.quitHeld).toBeNull();
    expect(h.state().window.askQuit).toBe(false);
  });
});

describe("a quit during a save that is cancelled goes on", () => {
  // Cancelling the save is not cancelling the quit: it asks when changes are unsaved, else it ends.
  const cancels: [string, (h: ReturnType<typeof flowHarness>) => Promise<void>][] = [
    ["the scene's save, at its destination", async (h) => {
      const done = save(h.ctx);
      await settle();
      void requestQuit(h.ctx);
      h.take("pickPackageDestination").resolve(null);
      await done;
    }],
    ["the scene's save, at its question", async (h) => {
      const done = save(h.ctx);
      await settle();
      h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
      await settle();
      h.take("planAudioSave").resolve(plan(2));
      await settle();
      void requestQuit(h.ctx);
      answerSaveQuestion(h.ctx, false);
      await done;
    }],
    ["the pedal's content, at its question", async (h) => {
      h.set((s) => ({ ...s, connection: { ...s.connection, volume: "/Volumes/BOSS RC-5" } }));
      const backup = savePedalScene(h.ctx);
      await settle();
      h.take("pickPackageDestination").resolve("/x/Before.vandrelico");
      await settle();
      h.take("planPedalScene").resolve(plan(1));
      await settle();
      void requestQuit(h.ctx);
      answerSaveQuestion(h.ctx, false);
      await backup;
    }],
  ];

  it.each(cancels)("%s: with unsaved changes the quit asks", async (_, cancel) => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    await cancel(h);
    await settle();
    expect(h.state().pedal.quitHeld).toBeNull();
    expect(h.waiting("closeApp")).toHaveLength(0);
    expect(h.state().window.askQuit).toBe(true);
  });

  it.each(cancels)("%s: with nothing unsaved the program ends", async (_, cancel) => {
    const h = flowHarness(sceneShown({ edits: { editState: clean } }));
    await cancel(h);
    await settle();
    expect(h.waiting("closeApp")).toHaveLength(1);
  });
});

describe("saveReducer", () => {
  it("takes no progress while no dialog shows", () => {
    expect(saveReducer(initialSave, { type: "save/progressed", progress: { done: 1, total: 2 } })).toBe(initialSave);
  });
});
