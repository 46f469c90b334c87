import { afterEach, describe, expect, it, vi } from "vitest";
import { requestQuit } from "../window/quit";
import { saveReducer, initialSave } from "./reducer";
import { save } from "./flow";
import { clean, dirty, flowHarness, settle } from "./testing";

/** Lets a drawing frame pass, as progress events are taken once per frame. */
const frame = () => new Promise((r) => setTimeout(r, 40));

afterEach(() => vi.restoreAllMocks());

const plan = (files: number) => ({ files, total_bytes: files * 1000, free_bytes: null });

describe("save", () => {
  it("proposes a package's own name and place", async () => {
    const h = flowHarness({ scene: { packagePath: "/home/u/Live.vandrelico" } });
    const done = save(h.ctx);
    await settle();
    const call = h.take("pickPackageDestination");
    expect(call.args).toEqual(["Live", "/home/u/Live.vandrelico"]);
    call.resolve(null);
    expect(await done).toBe(false);
  });

  it("without audio saves with no dialog; proposes the device and today's date for a scene never saved", async () => {
    const h = flowHarness({ scene: { profile: { display_name: "BOSS RC-5" } as never } });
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
    const h = flowHarness();
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/home/u/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(5));
    await settle();
    expect(h.state().save.saveQuestion?.plan.files).toBe(5);
    h.state().save.saveQuestion!.answer(true);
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
    expect(h.others).toContainEqual({ type: "window/savedTo", path: "/home/u/Set.vandrelico" });
    expect(h.others).toContainEqual({ type: "scene/packageSaved", path: "/home/u/Set.vandrelico" });
    expect(h.state().save.running).toBe(0);
  });

  it("a copy that fails turns the dialog into its failure form; later events change nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness();
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/mnt/small/Set.vandrelico");
    await settle();
    h.take("planAudioSave").resolve(plan(2));
    await settle();
    h.state().save.saveQuestion!.answer(true);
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
    expect(h.others.some((a) => a.type === "window/failed")).toBe(false);
  });

  it.each([
    ["a cancelled destination", "destination"],
    ["a No to the audio question", "question"],
  ])("%s answers no and saves nothing", async (_, where) => {
    const h = flowHarness();
    const done = save(h.ctx);
    await settle();
    if (where === "destination") {
      h.take("pickPackageDestination").resolve(null);
    } else {
      h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
      await settle();
      h.take("planAudioSave").resolve(plan(1));
      await settle();
      h.state().save.saveQuestion!.answer(false);
    }
    expect(await done).toBe(false);
    expect(h.calls).toHaveLength(0);
    expect(h.state().save.running).toBe(0);
  });

  it("stops when another scene was opened while the destination was asked", async () => {
    const h = flowHarness();
    const done = save(h.ctx);
    await settle();
    h.set((s) => ({ ...s, scene: { ...s.scene, openCount: 2 } }));
    h.take("pickPackageDestination").resolve("/x/Old.vandrelico");
    expect(await done).toBe(false);
    expect(h.pending("planAudioSave")).toHaveLength(0);
  });

  it("a failure before the copy shows in the banner", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness();
    const done = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Set.vandrelico");
    await settle();
    h.take("planAudioSave").reject({ code: "save.io", detail: "x" });
    expect(await done).toBe(false);
    expect(h.others).toContainEqual({ type: "window/failed", failure: { code: "save.io", detail: "x" } });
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
    const h = flowHarness({ edits: { editState: dirty } });
    const { done } = await startSave(h);
    requestQuit(h.ctx);
    expect(h.state().pedal.quitHeld).toBe("save");
    expect(h.pending("closeApp")).toHaveLength(0);
    h.take("saveScene").resolve("/x/Set.vandrelico");
    await settle();
    h.take("editState").resolve(clean);
    await done;
    await settle();
    expect(h.pending("closeApp")).toHaveLength(1);
    expect(h.state().pedal.quitHeld).toBeNull();
  });

  it("stays open after a failed save, with the failure shown", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness({ edits: { editState: dirty } });
    const { done } = await startSave(h);
    requestQuit(h.ctx);
    h.take("saveScene").reject({ code: "save.io", detail: "x" });
    await done;
    await settle();
    expect(h.pending("closeApp")).toHaveLength(0);
    expect(h.state().pedal.quitHeld).toBeNull();
    expect(h.state().window.askQuit).toBe(false);
  });
});

describe("saveReducer", () => {
  it("takes no progress while no dialog shows", () => {
    expect(saveReducer(initialSave, { type: "save/progressed", progress: { done: 1, total: 2 } })).toBe(initialSave);
  });
});
