// Connect (and what else asks or opens a dialog from outside the page) while a save, a write or
// one of their dialogs is under way: it waits for them and runs afterwards, one dialog at a time.
import { describe, expect, it } from "vitest";
import type { AppState } from "@/app/state";
import type { PendingWrite, WriteSummary } from "@/lib/api/types";
import { dialogsUp as named } from "@/test/dialogs";
import { flowHarness, sceneShown, settle, type FlowHarness } from "@/test/fake-client";
import { clean, connection, dirty, summary } from "@/test/fixtures";
import { cancelWrite, confirmWrite, savePedalScene } from "../pedal/flow";
import { answerSaveQuestion, closeProgress, save } from "../save/flow";
import { runHeld } from "../holds/run";
import { requestSystemOpen } from "../scene/flow";
import { answerUnsaved, unsavedQuestion } from "../unsaved/flow";
import { requestQuit } from "../window/quit";
import { openSettings } from "../window/settings";
import { connect } from "./flow";

const VOLUME = "/Volumes/BOSS RC-5";
const FOUND = "/media/u/BOSS RC-5";
const SAVED = "/x/Set.vandrelico";
const audioPlan = (files: number) => ({ files, total_bytes: files * 1000, free_bytes: null });
const writePlan: PendingWrite = {
  pairs: ["memory"],
  audio_pending: [],
  audio_unreadable: [],
  audio: { files: 0, total_bytes: 0, replaces: [], unchanged: 0, free_bytes: null },
};
/** The dialogs up, the unsaved-changes questions under one name. */
const dialogsUp = (s: AppState) => named(s).map((d) => (d.startsWith("unsaved:") ? "unsaved" : d));
const nothingWritten: WriteSummary = { written: [], unchanged: [], identity: null, audio_pending: [], audio_unreadable: [] };

type Moment = "destination" | "plan" | "question" | "copy" | "pedal-scene save" | "write";

/**
 * Brings a save or a write to the moment named, its answer pending, and gives back what ends it
 * well (a save that saved, a pedal-scene save then the write dialog cancelled, a write that ended).
 */
async function enter(h: FlowHarness, moment: Moment): Promise<() => Promise<void>> {
  const writeDialogUp = (s: AppState): AppState => ({ ...s, pedal: { ...s.pedal, pendingWrite: writePlan } });
  if (moment === "write") {
    h.set(writeDialogUp);
    const writing = confirmWrite(h.ctx);
    await settle();
    return async () => {
      h.take("writeSceneToPedal").resolve(nothingWritten);
      await settle();
      h.take("editState").resolve(dirty);
      await writing;
    };
  }
  if (moment === "pedal-scene save") {
    h.set(writeDialogUp);
    const backup = savePedalScene(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/x/Before.vandrelico");
    await settle();
    return async () => {
      h.take("planPedalScene").resolve(audioPlan(0));
      await settle();
      h.take("savePedalScene").resolve("/x/Before.vandrelico");
      await backup;
      expect(dialogsUp(h.state())).toEqual(["write"]);
      cancelWrite(h.ctx);
    };
  }
  const done = save(h.ctx);
  await settle();
  const steps: [Moment, () => void][] = [
    ["destination", () => h.take("pickPackageDestination").resolve(SAVED)],
    ["plan", () => h.take("planAudioSave").resolve(audioPlan(2))],
    ["question", () => answerSaveQuestion(h.ctx, true)],
    ["copy", () => h.take("saveScene").resolve(SAVED)],
  ];
  let step = 0;
  for (; steps[step][0] !== moment; step++) {
    steps[step][1]();
    await settle();
  }
  return async () => {
    for (; step < steps.length; step++) {
      steps[step][1]();
      await settle();
    }
    h.take("editState").resolve(clean);
    expect(await done).toBe(true);
  };
}

const MOMENTS: Moment[] = ["destination", "plan", "question", "copy", "pedal-scene save", "write"];

describe("Connect while a save or a write is under way", () => {
  it.each(MOMENTS.flatMap((moment) => [
    [moment, "clicked then"],
    [moment, "clicked before, its answer coming then"],
  ] as const))("during the %s (%s) waits, then connects, asking only then", async (moment, when) => {
    // A save that ends well leaves nothing unsaved; a write or a pedal-scene save leaves the changes.
    const savesScene = !["pedal-scene save", "write"].includes(moment);
    const h = flowHarness(sceneShown({ edits: { editState: dirty }, connection: savesScene ? {} : { volume: VOLUME } }));
    let first: Promise<void> | undefined;
    if (when === "clicked before, its answer coming then") {
      first = connect(h.ctx);
      await settle();
      h.take("findPedal").resolve({ path: FOUND, via: "mounted" });
      await settle();
    }
    const finish = await enter(h, moment);
    if (first) {
      h.take("connectPedal").resolve(connection(FOUND, { unsaved_changes: true }));
      await first;
      expect(h.state().holds.queue).toEqual([{ kind: "connect", options: { keepBanners: true, found: FOUND } }]);
    } else {
      await connect(h.ctx);
      expect(h.state().holds.queue).toEqual([{ kind: "connect", options: {} }]);
    }
    expect(h.state().connection).toMatchObject({ pendingConnection: null, finding: false });
    expect(dialogsUp(h.state()).length).toBeLessThanOrEqual(1);
    expect(h.waiting().map((c) => c.name)).not.toContain("findPedal");
    expect(h.waiting().map((c) => c.name)).not.toContain("connectPedal");

    runHeld(h.ctx); // still held: nothing yet
    await settle();
    expect(h.waiting("findPedal")).toHaveLength(0);
    // Every step of the save or the write, and its dialogs, one at a time.
    await finish();
    expect(dialogsUp(h.state())).toEqual([]);

    runHeld(h.ctx);
    await settle();
    expect(h.state().holds.queue).toEqual([]);
    // A pedal found before the wait is not looked for again.
    if (!first) h.take("findPedal").resolve({ path: FOUND, via: "mounted" });
    await settle();
    expect(h.fake.callsOf("findPedal")).toHaveLength(1);
    h.take("connectPedal").resolve(connection(FOUND, { unsaved_changes: !savesScene }));
    await settle();
    if (savesScene) {
      expect(h.take("openScene").args).toEqual([FOUND]);
      // What the save did stays said.
      expect(h.state().window.savedTo).toBe(SAVED);
    } else {
      expect(dialogsUp(h.state())).toEqual(["unsaved"]);
      expect(unsavedQuestion(h.state())?.kind).toBe("connection");
    }
  });

  it("after a cancelled save asks then; Save first saves with its question alone on screen, then connects", async () => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    const saving = save(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve(SAVED);
    await settle();
    await connect(h.ctx);
    h.take("planAudioSave").resolve(audioPlan(2));
    await settle();
    expect(dialogsUp(h.state())).toEqual(["save question"]);
    answerSaveQuestion(h.ctx, false);
    expect(await saving).toBe(false);

    runHeld(h.ctx);
    await settle();
    h.take("findPedal").resolve({ path: FOUND, via: "mounted" });
    await settle();
    h.take("connectPedal").resolve(connection(FOUND, { unsaved_changes: true }));
    await settle();
    expect(dialogsUp(h.state())).toEqual(["unsaved"]);

    const answering = answerUnsaved(h.ctx, "save");
    await settle();
    // Save first again while its save plans is no second save.
    await answerUnsaved(h.ctx, "save");
    expect(h.fake.callsOf("pickPackageDestination")).toHaveLength(2);
    h.take("pickPackageDestination").resolve(SAVED);
    await settle();
    h.take("planAudioSave").resolve(audioPlan(2));
    await settle();
    expect(dialogsUp(h.state())).toEqual(["save question"]);
    answerSaveQuestion(h.ctx, true);
    await settle();
    expect(dialogsUp(h.state())).toEqual(["save progress"]);
    h.take("saveScene").resolve(SAVED);
    await settle();
    h.take("editState").resolve(clean);
    await settle();
    expect(h.take("openScene").args).toEqual([FOUND]);
    expect(dialogsUp(h.state())).toEqual([]);
    void answering;
  });

  it("after a failed copy the question comes back only once the failure is closed", async () => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
    h.set((s) => ({ ...s, connection: { ...s.connection, pendingConnection: connection(FOUND, { unsaved_changes: true }) } }));
    const answering = answerUnsaved(h.ctx, "save");
    await settle();
    h.take("pickPackageDestination").resolve(SAVED);
    await settle();
    h.take("planAudioSave").resolve(audioPlan(1));
    await settle();
    answerSaveQuestion(h.ctx, true);
    await settle();
    h.take("saveScene").reject({ code: "save.io", detail: "x" });
    await answering;
    expect(dialogsUp(h.state())).toEqual(["save progress"]);
    closeProgress(h.ctx);
    expect(dialogsUp(h.state())).toEqual(["unsaved"]);
  });
});

describe("what else comes from outside the page while a save or a write is under way", () => {
  it("a package from the system during the copy opens afterwards and keeps the save's banner", async () => {
    const h = flowHarness(sceneShown());
    const finish = await enter(h, "copy");
    await requestSystemOpen(h.ctx, "/x/Other.vandrelico");
    expect(h.state().holds.queue).toEqual([{ kind: "systemOpen", path: "/x/Other.vandrelico" }]);
    expect(h.waiting("openScene")).toHaveLength(0);
    await finish();
    runHeld(h.ctx);
    await settle();
    h.take("openScene").resolve(summary("Other"));
    await settle();
    expect(h.state().window.savedTo).toBe(SAVED);
    expect(h.state().scene.packagePath).toBe("/x/Other.vandrelico");
  });

  // What is up when the close request comes, and what ends it.
  const UP: [string, (h: FlowHarness) => Promise<() => Promise<void> | void>][] = [
    ["the write dialog", async (h) => {
      h.set((s) => ({ ...s, pedal: { ...s.pedal, pendingWrite: writePlan } }));
      return () => cancelWrite(h.ctx);
    }],
    ["a save of the pedal's content", (h) => enter(h, "pedal-scene save")],
    ["a failed copy's form", async (h) => {
      h.set((s) => ({ ...s, save: { ...s.save, saveProgress: { done: 0, total: 1, fallo: { code: "save.io", detail: "x" } } } }));
      return () => closeProgress(h.ctx);
    }],
    ["the last-write notice", async (h) => {
      h.set((s) => ({ ...s, pedal: { ...s.pedal, interruptedNotice: {} as never } }));
      return () => h.ctx.dispatch({ type: "pedal/interruptedClosed" });
    }],
  ];

  it.each(UP)("a quit with unsaved changes over %s asks once it is closed, and asks once", async (_, bringUp) => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty }, connection: { volume: VOLUME } }));
    const end = await bringUp(h);
    await requestQuit(h.ctx);
    await requestQuit(h.ctx);
    expect(h.state().window.askQuit).toBe(false);
    expect(dialogsUp(h.state()).length).toBeLessThanOrEqual(1);
    await end();
    runHeld(h.ctx);
    await settle();
    expect(dialogsUp(h.state())).toEqual(["unsaved"]);
    expect(unsavedQuestion(h.state())?.kind).toBe("quit");
    // Asked again meanwhile, it is not asked a second time after a Cancel.
    await requestQuit(h.ctx);
    await answerUnsaved(h.ctx, "cancel");
    runHeld(h.ctx);
    await settle();
    expect(dialogsUp(h.state())).toEqual([]);
    expect(h.waiting("closeApp")).toHaveLength(0);
  });

  it("the settings asked for from the menu during a save's plan open once the save is over", async () => {
    const h = flowHarness(sceneShown());
    await enter(h, "plan");
    await openSettings(h.ctx);
    expect(h.state().window.settingsOpen).toBe(false);
    h.take("planAudioSave").resolve(audioPlan(2));
    await settle();
    expect(dialogsUp(h.state())).toEqual(["save question"]);
    answerSaveQuestion(h.ctx, true);
    await settle();
    h.take("saveScene").resolve(SAVED);
    await settle();
    h.take("editState").resolve(clean);
    await settle();
    runHeld(h.ctx);
    await settle();
    expect(dialogsUp(h.state())).toEqual(["settings"]);
  });
});
