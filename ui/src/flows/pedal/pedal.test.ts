import { afterEach, describe, expect, it, vi } from "vitest";
import type { InterruptedWrite, PedalIdentity, PendingWrite, WriteSummary } from "@/lib/api/types";
import { answerSaveQuestion } from "../save/flow";
import { flowHarness, sceneShown, settle } from "@/test/fake-client";
import { clean } from "@/test/fixtures";
import { disconnect } from "./disconnect";
import { holdsOpen } from "../holds/rule";
import { requestQuit } from "../window/quit";
import { acknowledgeInterrupted, cancelWrite, confirmWrite, savePedalScene, showInterruptedWrite, startWrite } from "./flow";

afterEach(() => vi.restoreAllMocks());

const VOLUME = "/Volumes/BOSS RC-5";
const identity = (n: number): PedalIdentity => ({ volume_id: "abc", counters: { "MEMORY1.RC0": n } });
const connected = { connection: { volume: VOLUME, identity: identity(1) } };
const plan: PendingWrite = {
  pairs: ["memory"],
  audio_pending: [],
  audio_unreadable: [],
  audio: { files: 0, total_bytes: 0, replaces: [], unchanged: 0, free_bytes: null },
};
const written = (...pairs: ("memory" | "system")[]): WriteSummary => ({
  written: pairs.map((pair) => ({ pair, written_file: "X", new_counter: 2, marker_removed: true, audio_written: [] })),
  unchanged: [],
  identity: identity(2),
  audio_pending: [],
  audio_unreadable: [],
});

async function planned(h: ReturnType<typeof flowHarness>) {
  const started = startWrite(h.ctx);
  await settle();
  h.take("pendingWrite").resolve(plan);
  await started;
}

describe("the write", () => {
  it("plans against the connected pedal, showing it busy meanwhile", async () => {
    const h = flowHarness(sceneShown(connected));
    const started = startWrite(h.ctx);
    await settle();
    expect(h.state().pedal.planning).toBe(true);
    const call = h.take("pendingWrite");
    expect(call.args).toEqual([VOLUME, identity(1)]);
    call.resolve(plan);
    await started;
    expect(h.state().pedal).toMatchObject({ planning: false, pendingWrite: plan });
  });

  it("a connection made for the write plans with its own identity", async () => {
    const h = flowHarness(sceneShown(connected));
    void startWrite(h.ctx, { volumen: "/chosen", identidad: identity(7) });
    await settle();
    expect(h.take("pendingWrite").args).toEqual(["/chosen", identity(7)]);
  });

  it("writes, keeps the new identity and says what was written", async () => {
    for (const [pairs, key] of [
      [["memory", "system"], "pedal.writeDoneBoth"],
      [["memory"], "pedal.writeDoneMemory"],
      [["system"], "pedal.writeDoneSystem"],
      [[], "pedal.writeNothingDone"],
    ] as const) {
      const h = flowHarness(sceneShown(connected));
      await planned(h);
      const done = confirmWrite(h.ctx);
      expect(h.state().pedal).toMatchObject({ writing: true, pendingWrite: null });
      await settle();
      h.take("writeSceneToPedal").resolve(written(...pairs));
      await settle();
      h.take("editState").resolve(clean);
      await done;
      expect(h.state().pedal.writing).toBe(false);
      expect(h.state().connection.identity).toEqual(identity(2));
      expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "window/writeResult", notice: { kind: "text", key } });
    }
  });

  it.each([
    ["could not remove", { set_aside_left: ["A.WAV.vandrelico-old"] }, "pedal.writeDoneSetAsideLeft", "A.WAV.vandrelico-old"],
    ["keeps", { set_aside_kept: ["B.WAV.vandrelico-old"] }, "pedal.writeDoneSetAsideKept", "B.WAV.vandrelico-old"],
    [
      "could not remove, beside those it keeps",
      { set_aside_left: ["A.WAV.vandrelico-old"], set_aside_kept: ["B.WAV.vandrelico-old"] },
      "pedal.writeDoneSetAsideLeft",
      "A.WAV.vandrelico-old",
    ],
  ] as const)("names the loops set aside that the write %s", async (_, lists, key, files) => {
    const h = flowHarness(sceneShown(connected));
    await planned(h);
    const done = confirmWrite(h.ctx);
    await settle();
    const summary = written("memory");
    Object.assign(summary.written[0], structuredClone(lists));
    h.take("writeSceneToPedal").resolve(summary);
    await settle();
    h.take("editState").resolve(clean);
    await done;
    expect(h.actionsOutside("save", "pedal")).toContainEqual({
      type: "window/writeResult",
      notice: { kind: "text", key, values: { files } },
    });
  });

  it.each([
    [{ code: "write.pedalUsedSince", detail: "x", partial: null, identity: identity(9) }, "banner"],
    [{ code: "write.missingFiles", detail: "SYSTEM2.RC0", partial: null, identity: null }, "notice"],
    [{ code: "write.partial", detail: "x", partial: { written: ["memory"], failed: "system" }, identity: identity(9) }, "partial"],
  ] as const)("a failed write keeps the identity it reports and shows where it belongs (%#)", async (failure, where) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown(connected));
    await planned(h);
    const done = confirmWrite(h.ctx);
    await settle();
    h.take("writeSceneToPedal").reject(failure);
    await done;
    expect(h.state().pedal.writing).toBe(false);
    expect(h.state().connection.identity).toEqual(failure.identity ?? identity(1));
    if (where === "banner") expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "window/failed", failure });
    if (where === "notice") expect(h.state().pedal.fileNotice).toEqual({ motivo: "missing", detalle: "SYSTEM2.RC0" });
    if (where === "partial") {
      expect(h.actionsOutside("save", "pedal")).toContainEqual({
        type: "window/errorNotice",
        notice: { kind: "text", key: "pedal.errorPartial", values: { context: "memory" } },
      });
      expect(error).not.toHaveBeenCalled();
    }
  });

  it("a quit during the write is refused, says why while the write runs, and is not carried out after", async () => {
    const h = flowHarness(sceneShown({ ...connected, edits: { editState: clean } }));
    await planned(h);
    const done = confirmWrite(h.ctx);
    requestQuit(h.ctx);
    expect(h.state().pedal.quitHeld).toBe("write");
    await settle();
    h.take("writeSceneToPedal").resolve(written("memory"));
    await settle();
    h.take("editState").resolve(clean);
    await done;
    expect(h.state().pedal.quitHeld).toBeNull();
    expect(h.waiting("closeApp")).toHaveLength(0);
  });
});

describe("saving the pedal's content from the write dialog", () => {
  const scenePlan = (files: number) => ({ files, total_bytes: files, free_bytes: null });

  it("is busy from its first step: no write, no second backup, no cancel until it ends", async () => {
    const h = flowHarness(sceneShown(connected));
    await planned(h);
    const backup = savePedalScene(h.ctx);
    expect(h.state().pedal.savingPedalScene).toBe(true);
    await confirmWrite(h.ctx);
    await savePedalScene(h.ctx);
    cancelWrite(h.ctx);
    await settle();
    expect(h.waiting("writeSceneToPedal")).toHaveLength(0);
    expect(h.waiting("pickPackageDestination")).toHaveLength(1);
    expect(h.state().pedal.pendingWrite).toBe(plan);
    h.take("pickPackageDestination").resolve("/home/u/Before.vandrelico");
    await settle();
    expect(h.take("planPedalScene").args).toEqual([VOLUME, "Before", "/home/u/Before.vandrelico"]);
    expect(h.state().pedal.savingPedalScene).toBe(true);
    void backup;
  });

  it("saves with the question and the progress, then names the package in the dialog", async () => {
    const h = flowHarness(sceneShown(connected));
    await planned(h);
    const backup = savePedalScene(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/home/u/Before.vandrelico");
    await settle();
    h.take("planPedalScene").resolve(scenePlan(3));
    await settle();
    answerSaveQuestion(h.ctx, true);
    await settle();
    expect(h.state().save.saveProgress).toEqual({ done: 0, total: 3 });
    h.take("savePedalScene").resolve("/home/u/Before.vandrelico");
    await backup;
    expect(h.state().pedal).toMatchObject({ savingPedalScene: false, pedalSceneSaved: "Before", pendingWrite: plan });
    cancelWrite(h.ctx);
    expect(h.state().pedal).toMatchObject({ pendingWrite: null, pedalSceneSaved: null });
  });

  it("a failure before the copy shows in the write dialog, which stays usable", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown(connected));
    await planned(h);
    const backup = savePedalScene(h.ctx);
    await settle();
    h.take("pickPackageDestination").resolve("/home/u/Before.vandrelico");
    await settle();
    const failure = { code: "save.io", detail: "x" };
    h.take("planPedalScene").reject(failure);
    await backup;
    expect(h.state().pedal).toMatchObject({ savingPedalScene: false, pedalSceneError: failure, pendingWrite: plan });
    void confirmWrite(h.ctx);
    await settle();
    expect(h.waiting("writeSceneToPedal")).toHaveLength(1);
  });
});

const notice = (outcome: InterruptedWrite["state"]["outcome"]): InterruptedWrite => ({
  pair: "memory",
  target_file: "MEMORY2.RC0",
  counters_before: {},
  counters_now: {},
  pending: [],
  already_written: [],
  audio_touched: [],
  state: { outcome },
  started_at: "unix:0",
});

describe("the last-write notice", () => {
  it("Understood on an unchanged write clears its leftovers once, in the background", async () => {
    const h = flowHarness(sceneShown());
    showInterruptedWrite(h.ctx, notice("noChange"), { volumen: VOLUME, identidad: identity(3) });
    acknowledgeInterrupted(h.ctx);
    expect(h.state().pedal).toMatchObject({ interruptedNotice: null, leftoversTarget: null });
    expect(h.waiting("clearLeftovers").map((c) => c.args)).toEqual([[VOLUME, identity(3)]]);
  });

  it("logs a failed clearing and nothing more", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown());
    showInterruptedWrite(h.ctx, notice("noChange"), { volumen: VOLUME, identidad: null });
    acknowledgeInterrupted(h.ctx);
    const failure = { code: "write.io", detail: "x" };
    h.take("clearLeftovers").reject(failure);
    await settle();
    expect(error).toHaveBeenCalledWith("[vandrelico] limpiar restos:", failure);
    expect(h.actionsOutside("save", "pedal")).toHaveLength(0);
  });

  it.each([
    ["another outcome", notice("partial"), { volumen: VOLUME, identidad: null }],
    ["a rejected volume", notice("noChange"), null],
  ])("clears nothing for %s", (_, n, target) => {
    const h = flowHarness(sceneShown());
    showInterruptedWrite(h.ctx, n, target);
    acknowledgeInterrupted(h.ctx);
    expect(h.waiting()).toHaveLength(0);
  });

  it("closing the notice clears nothing", () => {
    const h = flowHarness(sceneShown());
    showInterruptedWrite(h.ctx, notice("noChange"), { volumen: VOLUME, identidad: null });
    h.ctx.dispatch({ type: "pedal/interruptedClosed" });
    expect(h.waiting()).toHaveLength(0);
  });
});

describe("disconnect", () => {
  it.each([
    [true, "pedal.disconnected"],
    [false, "pedal.disconnectedNotReleased"],
  ])("a package stays open; the cable advice only when the pedal was let go (%s)", async (released, key) => {
    const h = flowHarness(sceneShown({ ...connected, scene: { packagePath: "/p/Set.vandrelico" } }));
    const done2 = disconnect(h.ctx);
    await settle();
    const call = h.take("disconnectPedal");
    expect(call.args).toEqual([VOLUME]);
    call.resolve(released);
    await settle();
    h.take("editState").resolve(clean);
    await done2;
    expect(h.state().connection.volume).toBeNull();
    expect(h.waiting("closeScene")).toHaveLength(0);
    expect(h.actionsOutside("save", "pedal")).toContainEqual({ type: "window/pedalNotice", notice: { kind: "text", key } });
  });

  it("a pedal scene is closed", async () => {
    const h = flowHarness(sceneShown(connected));
    const done = disconnect(h.ctx);
    await settle();
    h.take("disconnectPedal").resolve(true);
    await settle();
    h.take("closeScene").resolve(null);
    await settle();
    h.take("editState").resolve(clean);
    await done;
    expect(h.actionsOutside("save", "pedal").map((a) => a.type)).toEqual(
      expect.arrayContaining(["connection/disconnected", "scene/closed", "edits/stateLoaded", "window/pedalNotice"]),
    );
  });

  it("a refused eject keeps the connection", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = flowHarness(sceneShown(connected));
    const done = disconnect(h.ctx);
    await settle();
    h.take("disconnectPedal").reject({ code: "link.eject", detail: "x" });
    await done;
    expect(h.state().connection.volume).toBe(VOLUME);
  });
});

describe("quit", () => {
  it("closes at once without unsaved changes", async () => {
    const h = flowHarness(sceneShown());
    void requestQuit(h.ctx);
    await settle();
    expect(h.waiting("closeApp")).toHaveLength(1);
  });
});

describe("holdsOpen", () => {
  it.each([
    [{ type: "pedal/writeStarted" }],
    [{ type: "pedal/backupStarted" }],
    [{ type: "save/started" }],
    [{ type: "window/quitAsked" }],
    [{ type: "pedal/fileNotice", notice: { motivo: "missing", detalle: "x" } }],
  ] as const)("holds an open from the system after %j", (action) => {
    const h = flowHarness(sceneShown());
    expect(holdsOpen(h.state())).toBe(false);
    h.ctx.dispatch(action);
    expect(holdsOpen(h.state())).toBe(true);
  });
});
