import { beforeEach, describe, expect, it } from "vitest";
import type { EditState, ImportOutcome, ImportProposal, MemoryRow } from "@/lib/api/types";
import { deferredClient } from "@/test/deferred-client";
import type { WindowSnapshot } from "../window-ports";
import { fitDecision, watchReplaceToast, type FitChoice } from "./fit";
import { answerFit, dropHandlers, leaveFit, runExport, runImport, type AudioClient, type AudioPorts } from "./flow";
import { audioReducer, historyLocked, initialAudioState, type AudioAction, type AudioState } from "./reducer";

const row = (index: number, over: Partial<MemoryRow> = {}): MemoryRow => ({
  index,
  name: "",
  has_audio: false,
  tempo_tenths: 1200,
  measure_length: 4,
  pattern: null,
  duration_seconds: null,
  needs_review: false,
  audio_issue: null,
  ...over,
});

const proposal = (over: Partial<ImportProposal> = {}): ImportProposal => ({
  duration_seconds: 8,
  anchor_tenths: 1200,
  anchor_source: "memory",
  current_tempo_tenths: 1000,
  current_measures: 4,
  current_drift: 0.2,
  candidates: [
    { measures: 4, tempo_tenths: 1200, drift: 0 },
    { measures: 8, tempo_tenths: 2400, drift: 0 },
  ],
  best: 1,
  far_from_anchor: false,
  silence: { leading: true, trailing: false },
  ...over,
});

describe("fitDecision", () => {
  const review = row(5, { needs_review: true });
  it.each<[string, MemoryRow, Partial<ImportProposal>, FitChoice, ReturnType<typeof fitDecision>]>([
    ["a loop that fits", row(5), {}, "adjust", { kind: "none" }],
    ["leave remembered", review, {}, "leave", { kind: "none" }],
    ["adjust remembered, close best", review, {}, "adjust", { kind: "fit", measures: 8, tempoTenths: 2400 }],
    ["adjust remembered, best far from anchor", review, { far_from_anchor: true }, "adjust", { kind: "ask", vueltaAPreguntar: true }],
    ["adjust remembered, no best", review, { best: null }, "adjust", { kind: "ask", vueltaAPreguntar: true }],
    ["adjust remembered, best out of range", review, { best: 7 }, "adjust", { kind: "ask", vueltaAPreguntar: true }],
    ["nothing remembered", review, {}, null, { kind: "ask", vueltaAPreguntar: false }],
    ["nothing remembered, no best", review, { best: null }, null, { kind: "ask", vueltaAPreguntar: false }],
  ])("%s", (_, r, over, choice, expected) => {
    expect(fitDecision(r, proposal(over), choice)).toEqual(expected);
  });
});

describe("watchReplaceToast", () => {
  const a: EditState = { can_undo: true, can_redo: false, dirty: true };
  const b: EditState = { ...a };

  it("takes its first edit state as the baseline and closes on any later reload", () => {
    let step = watchReplaceToast({ baseline: null, ownChange: false }, true, a);
    expect(step).toEqual({ watch: { baseline: a, ownChange: false }, close: false });
    expect(watchReplaceToast(step.watch, true, a).close).toBe(false);
    expect(watchReplaceToast(step.watch, true, b).close).toBe(true); // equal in value, but a new reload
    step = watchReplaceToast({ baseline: a, ownChange: true }, true, b);
    expect(step).toEqual({ watch: { baseline: b, ownChange: false }, close: false });
    expect(watchReplaceToast(step.watch, false, a).watch.baseline).toBeNull();
  });
});

// A window around the flows: the audio slice through its reducer, the rest recorded.
function harness(rows: MemoryRow[], panelMemory: number | null = null, audio: Partial<AudioState> = {}) {
  const { client, answer, waiting } = deferredClient<AudioClient>();
  const window = {
    snapshot: { openCount: 1, rows, panelMemory } as WindowSnapshot,
    audio: { ...initialAudioState, ...audio },
    log: [] as string[],
    errors: [] as unknown[],
  };
  const ports: AudioPorts = {
    now: () => window.snapshot,
    clearMessages: (saved) => window.log.push(saved ? "clear+saved" : "clear"),
    failed: (f) => {
      window.errors.push(f);
      return "text";
    },
    rowsLoaded: () => window.log.push("rows"),
    editStateLoaded: (_, own) => window.log.push(own ? "editState(own)" : "editState"),
    detailLoaded: (i) => window.log.push(`detail ${i}`),
    songsLoaded: () => window.log.push("songs"),
    audio: () => window.audio,
    dispatchAudio: (a: AudioAction) => {
      window.audio = audioReducer(window.audio, a);
    },
  };
  return { client, answer, waiting, window, ports };
}

const outcome = (r: MemoryRow, p: Partial<ImportProposal> = {}): ImportOutcome => ({ row: r, proposal: proposal(p) });

describe("runImport", () => {
  let h: ReturnType<typeof harness>;
  beforeEach(() => {
    h = harness([row(12, { has_audio: true }), row(3)], 12);
  });

  it("replaces a loop: reloads, arms the notice, and asks about the fit", async () => {
    const done = runImport(h.client, h.ports, 12);
    expect(historyLocked(h.window.audio)).toBe(true);
    await h.answer("pickWav", "/home/ana/loop.wav");
    expect(await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })))).toEqual([
      12,
      "/home/ana/loop.wav",
    ]);
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    expect(await h.answer("getMemory", null)).toEqual([12]);
    await done;
    expect(h.window.log).toEqual(["clear+saved", "rows", "editState", "detail 12"]);
    expect(h.window.audio).toMatchObject({
      audioVersion: 1,
      silenceByMemory: { 12: { leading: true, trailing: false } },
      replaceToast: { index: 12, pasos: 1 },
      fitRequest: { index: 12, vueltaAPreguntar: false },
    });
    // Until the question is answered, undo and redo wait.
    expect(historyLocked(h.window.audio)).toBe(true);
    leaveFit(h.ports, true);
    expect(h.window.audio.fitChoice).toBe("leave");
    expect(historyLocked(h.window.audio)).toBe(false);
  });

  it("with adjust remembered fits silently, and the notice's Undo takes both steps", async () => {
    h.window.audio.fitChoice = "adjust";
    const done = runImport(h.client, h.ports, 12, "/drop/loop.wav");
    await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    expect(await h.answer("applyGridFit")).toEqual([12, 8, 2400]);
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    await done;
    expect(h.window.audio.replaceToast).toEqual({ index: 12, pasos: 2 });
    expect(h.window.audio.fitRequest).toBeNull();
    expect(h.window.log.slice(-3)).toEqual(["rows", "editState(own)", "detail 12"]);
    expect(h.waiting()).toEqual([]);
  });

  it("forgets adjust when the best candidate is far from the anchor, and asks again", async () => {
    h.window.audio.fitChoice = "adjust";
    const done = runImport(h.client, h.ports, 3, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(3, { has_audio: true, needs_review: true }), { far_from_anchor: true }));
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    await done;
    expect(h.window.audio.fitChoice).toBeNull();
    expect(h.window.audio.fitRequest?.vueltaAPreguntar).toBe(true);
    expect(h.window.audio.replaceToast).toBeNull(); // memory 3 had no loop
  });

  it("keeps adjust remembered after an import that needs no review", async () => {
    h.window.audio.fitChoice = "adjust";
    const done = runImport(h.client, h.ports, 3, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(3, { has_audio: true })));
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    await done;
    expect(h.window.audio.fitChoice).toBe("adjust");
    expect(h.window.audio.fitRequest).toBeNull();
  });

  it.each(["importAudioToMemory", "listMemories", "editState", "getMemory"])(
    "stops when another scene is opened while %s is on its way",
    async (step) => {
      const done = runImport(h.client, h.ports, 12, "/a.wav");
      const answers: [string, unknown][] = [
        ["importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true }))],
        ["listMemories", []],
        ["editState", {}],
        ["getMemory", null],
      ];
      for (const [name, value] of answers) {
        if (name === step) {
          h.window.snapshot = { ...h.window.snapshot, openCount: 2 };
          h.ports.dispatchAudio({ type: "audio/sceneReset" });
        }
        await h.answer(name, value);
        if (name === step) break;
      }
      await done;
      expect(h.window.audio.fitRequest).toBeNull();
      expect(h.window.audio.replaceToast).toBeNull();
      expect(h.window.audio.importing).toBe(0);
      expect(h.waiting()).toEqual([]);
    },
  );

  it("drops a silent fit's reload when another scene was opened during it", async () => {
    h.window.audio.fitChoice = "adjust";
    const done = runImport(h.client, h.ports, 12, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await h.answer("getMemory", null);
    h.window.snapshot = { ...h.window.snapshot, openCount: 2 };
    await h.answer("applyGridFit");
    await done;
    expect(h.waiting()).toEqual([]);
    expect(h.window.audio.replaceToast?.pasos).toBe(1);
  });

  it("ends silently when the file dialog is cancelled, and shows a refusal", async () => {
    const cancelled = runImport(h.client, h.ports, 3);
    await h.answer("pickWav", null);
    await cancelled;
    expect(h.waiting()).toEqual([]);
    expect(h.window.errors).toEqual([]);
    const refused = runImport(h.client, h.ports, 3, "/notes.txt");
    const failure = { code: "audio.notAWav", detail: "no es un WAV" };
    await h.answer("importAudioToMemory", failure, true);
    await refused;
    expect(h.window.errors).toEqual([failure]);
    expect(h.window.audio.importing).toBe(0);
  });
});

describe("fit answers", () => {
  it("Fit the tempo remembers adjust, fits the asked memory and adds its step to the notice", async () => {
    const h = harness([row(4)], null, {
      fitRequest: { index: 4, proposal: proposal(), vueltaAPreguntar: false },
      replaceToast: { index: 4, pasos: 1 },
    });
    const done = answerFit(h.client, h.ports, 8, 2400, true);
    expect(h.window.audio.fitRequest).toBeNull();
    expect(h.window.audio.fitChoice).toBe("adjust");
    expect(await h.answer("applyGridFit")).toEqual([4, 8, 2400]);
    await h.answer("listMemories", []);
    await h.answer("editState", {});
    await done;
    expect(h.window.audio.replaceToast?.pasos).toBe(2);
    expect(h.window.log).toEqual(["rows", "editState(own)"]);
  });

  it("a failed fit shows its text and keeps the remembered choice", async () => {
    const h = harness([row(4)], null, { fitRequest: { index: 4, proposal: proposal(), vueltaAPreguntar: false } });
    const done = answerFit(h.client, h.ports, 8, 2400, true);
    await h.answer("applyGridFit", { code: "edit.invalidValue", detail: "" }, true);
    await done;
    expect(h.window.errors).toHaveLength(1);
    expect(h.window.audio.fitChoice).toBe("adjust");
  });

  it("an unticked answer changes nothing remembered", () => {
    const h = harness([], null, { fitChoice: "leave", fitRequest: { index: 1, proposal: proposal(), vueltaAPreguntar: false } });
    leaveFit(h.ports, false);
    expect(h.window.audio).toMatchObject({ fitChoice: "leave", fitRequest: null });
  });
});

describe("runExport", () => {
  it("clears the last path, asks for a folder and keeps where the file went", async () => {
    const h = harness([], null, { exportedTo: "/old/001.wav" });
    const done = runExport(h.client, h.ports, 7);
    expect(h.window.audio.exportedTo).toBeNull();
    await h.answer("pickExportFolder", "/home/ana/Exports");
    expect(await h.answer("exportAudio", "/home/ana/Exports/007.wav")).toEqual([7, "/home/ana/Exports"]);
    await done;
    expect(h.window.audio.exportedTo).toBe("/home/ana/Exports/007.wav");
    expect(h.window.log).toEqual(["clear"]);
  });

  it("shows a refusal, such as a file already there", async () => {
    const h = harness([]);
    const done = runExport(h.client, h.ports, 7);
    await h.answer("pickExportFolder", "/x");
    await h.answer("exportAudio", { code: "export.exists", detail: "ya existe" }, true);
    await done;
    expect(h.window.errors).toHaveLength(1);
    expect(h.window.audio.exportedTo).toBeNull();
  });
});

describe("dropHandlers", () => {
  it("marks the row under the pointer and imports a drop on a row only", () => {
    const rows: Record<string, number> = { "10,70": 7 };
    const hovered: (number | null)[] = [];
    const imports: [number, string][] = [];
    const h = dropHandlers(
      (x, y) => rows[`${x},${y}`] ?? null,
      (i) => hovered.push(i),
      (i, p) => imports.push([i, p]),
    );
    h.over(10, 70);
    h.over(10, 5);
    h.drop(10, 5, "/a.wav"); // the header
    h.over(10, 70);
    h.drop(10, 70, "/b.wav");
    h.leave();
    expect(hovered).toEqual([7, null, null, 7, null, null]);
    expect(imports).toEqual([[7, "/b.wav"]]);
  });
});

describe("audioReducer", () => {
  it("an open forgets the fit question, the remembered choice, the silences and the notice", () => {
    const s = audioReducer(
      {
        ...initialAudioState,
        audioVersion: 3,
        fitChoice: "adjust",
        fitRequest: { index: 1, proposal: proposal(), vueltaAPreguntar: false },
        silenceByMemory: { 1: { leading: true, trailing: true } },
        replaceToast: { index: 1, pasos: 1 },
        exportedTo: "/x/001.wav",
        importing: 1,
      },
      { type: "audio/sceneReset" },
    );
    expect(s).toEqual({ ...initialAudioState, audioVersion: 3, exportedTo: "/x/001.wav", importing: 1 });
  });
});
