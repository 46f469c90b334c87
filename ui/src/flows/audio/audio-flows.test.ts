import { describe, expect, it, vi } from "vitest";
import type { AppState } from "@/app/state";
import type { EditState, ImportProposal, MemoryRow } from "@/lib/api/types";
import { flowHarness } from "@/test/fake-client";
import { importOutcome as outcome, importProposal as proposal, row, summary } from "@/test/fixtures";
import { fitDecision, type FitChoice } from "./fit";
import { openScene } from "../scene/flow";
import { answerFit, dropHandlers, leaveFit, runExport, runImport } from "./flow";
import { historyLocked, type AudioState } from "./reducer";


const scene = summary("x");
const editState = (dirty = true): EditState => ({ can_undo: true, can_redo: false, dirty });

/** A scene with memories 12 (with a loop) and 3 (empty); the panel shows `panel` when given. */
function withScene(audio: Partial<AudioState> = {}, panel: number | null = null) {
  return (s: AppState): AppState => ({
    ...s,
    scene: { ...s.scene, scene, openCount: 1, rows: [row(12, { has_audio: true }), row(3)] },
    list: { ...s.list, panelOpen: panel !== null, selectedIndex: panel },
    detail: { ...s.detail, index: panel },
    audio: { ...s.audio, ...audio },
  });
}

/** Answers the reloads that follow a change: rows, edit state, and the shown memory's detail. */
async function answerReloads(h: ReturnType<typeof flowHarness>, detail: boolean) {
  await h.answer("listMemories", [row(12, { has_audio: true }), row(3)]);
  await h.answer("editState", editState());
  if (detail) await h.answer("getMemory", { index: 12, fields: [] });
}

/** Another scene opens while the flow waits. */
function openAnother(h: ReturnType<typeof flowHarness>) {
  h.ctx.dispatch({ type: "scene/opened", scene, path: "/other" });
}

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

describe("runImport", () => {
  it("replaces a loop: reloads, arms the notice, and asks about the fit", async () => {
    const h = flowHarness(withScene({}, 12));
    const done = runImport(h.ctx, 12);
    expect(historyLocked(h.state().audio)).toBe(true);
    await h.answer("pickWav", "/home/ana/loop.wav");
    const { args } = await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    expect(args).toEqual([12, "/home/ana/loop.wav"]);
    await answerReloads(h, true);
    await done;
    const s = h.state();
    expect(s.detail.audioVersion).toBe(1);
    expect(s.audio).toMatchObject({
      silenceByMemory: { 12: { leading: true, trailing: false } },
      replaceToast: { index: 12, pasos: 1 },
      fitRequest: { index: 12, vueltaAPreguntar: false },
    });
    // Until the question is answered, undo and redo wait.
    expect(historyLocked(s.audio)).toBe(true);
    leaveFit(h.ctx, true);
    expect(h.state().audio.fitChoice).toBe("leave");
    expect(historyLocked(h.state().audio)).toBe(false);
  });

  it("with adjust remembered fits silently, and the notice stays open for both steps", async () => {
    const h = flowHarness(withScene({ fitChoice: "adjust" }));
    const done = runImport(h.ctx, 12, "/drop/loop.wav");
    await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    await answerReloads(h, false);
    expect((await h.answer("applyGridFit")).args).toEqual([12, 8, 2400]);
    await answerReloads(h, false);
    await done;
    expect(h.state().audio.replaceToast).toEqual({ index: 12, pasos: 2 });
    expect(h.state().audio.fitRequest).toBeNull();
    expect(h.waiting()).toEqual([]);
    // Any other change afterwards closes the notice.
    h.ctx.dispatch({ type: "edits/stateLoaded", editState: editState() });
    expect(h.state().audio.replaceToast).toBeNull();
  });

  it("forgets adjust when the best candidate is far from the anchor, and asks again", async () => {
    const h = flowHarness(withScene({ fitChoice: "adjust" }));
    const done = runImport(h.ctx, 3, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(3, { has_audio: true, needs_review: true }), { far_from_anchor: true }));
    await answerReloads(h, false);
    await done;
    expect(h.state().audio).toMatchObject({ fitChoice: null, fitRequest: { vueltaAPreguntar: true }, replaceToast: null });
  });

  it("keeps adjust remembered after an import that needs no review", async () => {
    const h = flowHarness(withScene({ fitChoice: "adjust" }));
    const done = runImport(h.ctx, 3, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(3, { has_audio: true })));
    await answerReloads(h, false);
    await done;
    expect(h.state().audio).toMatchObject({ fitChoice: "adjust", fitRequest: null });
  });

  it.each(["importAudioToMemory", "listMemories", "editState", "getMemory"])(
    "stops when another scene is opened while %s is on its way",
    async (step) => {
      const h = flowHarness(withScene({}, 12));
      const done = runImport(h.ctx, 12, "/a.wav");
      const answers: [string, unknown][] = [
        ["importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true }))],
        ["listMemories", []],
        ["editState", editState()],
        ["getMemory", null],
      ];
      for (const [name, value] of answers) {
        if (name === step) openAnother(h);
        await h.answer(name, value);
        if (name === step) break;
      }
      await done;
      expect(h.state().audio).toMatchObject({ fitRequest: null, replaceToast: null, importing: 0 });
      expect(h.waiting()).toEqual([]);
    },
  );

  it("drops a silent fit's reloads when another scene was opened during it", async () => {
    const h = flowHarness(withScene({ fitChoice: "adjust" }));
    const done = runImport(h.ctx, 12, "/a.wav");
    await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    await answerReloads(h, false);
    openAnother(h);
    await h.answer("applyGridFit");
    await done;
    expect(h.waiting()).toEqual([]);
  });

  it("ends silently when the file dialog is cancelled, and shows a refusal", async () => {
    const h = flowHarness(withScene());
    const cancelled = runImport(h.ctx, 3);
    await h.answer("pickWav", null);
    await cancelled;
    expect(h.waiting()).toEqual([]);
    expect(h.state().window.errors).toEqual([]);
    const refused = runImport(h.ctx, 3, "/notes.txt");
    const failure = { code: "audio.notAWav", detail: "no es un WAV" };
    vi.spyOn(console, "error").mockImplementation(() => {});
    await h.refuse("importAudioToMemory", failure);
    await refused;
    expect(h.state().window.errors).toEqual([{ kind: "failure", failure }]);
    expect(h.state().audio.importing).toBe(0);
  });
});

describe("the busy mark", () => {
  const busy = (h: ReturnType<typeof flowHarness>) => h.state().busy.running;
  const imported = outcome(row(12, { has_audio: true }));
  const refusal = { code: "audio.notAWav", detail: "" };

  it.each<[string, (h: ReturnType<typeof flowHarness>) => Promise<void>]>([
    ["it ends", async (h) => {
      await h.answer("importAudioToMemory", imported);
      expect(busy(h)).toBe(1); // the reloads still belong to the import
      await answerReloads(h, true);
    }],
    ["the import is refused", async (h) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      await h.refuse("importAudioToMemory", refusal);
    }],
    ["another scene was opened meanwhile", async (h) => {
      openAnother(h);
      await h.answer("importAudioToMemory", imported);
    }],
    ["a reload fails", async (h) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      await h.answer("importAudioToMemory", imported);
      await h.refuse("listMemories", { code: "scene.none", detail: "" });
    }],
  ])("an import marks the window busy from the chosen file until %s", async (_, finish) => {
    const h = flowHarness(withScene({}, 12));
    const done = runImport(h.ctx, 12);
    // The file dialog is the user's time, not the window's.
    expect(busy(h)).toBe(0);
    await h.answer("pickWav", "/a.wav");
    expect(busy(h)).toBe(1);
    await finish(h);
    await done;
    expect(busy(h)).toBe(0);
    expect(h.state().audio.importing).toBe(0);
    expect(h.waiting()).toEqual([]);
  });

  it("stays busy through a remembered fit", async () => {
    const h = flowHarness(withScene({ fitChoice: "adjust" }));
    const done = runImport(h.ctx, 12, "/a.wav");
    expect(busy(h)).toBe(1);
    await h.answer("importAudioToMemory", outcome(row(12, { has_audio: true, needs_review: true })));
    await answerReloads(h, false);
    expect(busy(h)).toBe(1);
    await h.answer("applyGridFit");
    await answerReloads(h, false);
    await done;
    expect(busy(h)).toBe(0);
  });

  it("is not left busy by a cancelled file dialog", async () => {
    const h = flowHarness(withScene());
    const done = runImport(h.ctx, 3);
    await h.answer("pickWav", null);
    await done;
    expect(busy(h)).toBe(0);
  });

  it.each<[string, boolean, boolean]>([
    ["it ends", false, false],
    ["it is refused", true, false],
    ["another scene was opened meanwhile", false, true],
  ])("an export marks the window busy from the chosen folder until %s", async (_, refused, reopened) => {
    const h = flowHarness(withScene());
    if (refused) vi.spyOn(console, "error").mockImplementation(() => {});
    const done = runExport(h.ctx, 7);
    expect(busy(h)).toBe(0);
    await h.answer("pickExportFolder", "/x");
    expect(busy(h)).toBe(1);
    if (reopened) openAnother(h);
    if (refused) await h.refuse("exportAudio", { code: "export.exists", detail: "" });
    else await h.answer("exportAudio", "/x/007.wav");
    await done;
    expect(busy(h)).toBe(0);
  });

  it("counts overlapping work: an open during an import leaves the mark until both end", async () => {
    const h = flowHarness(withScene());
    const importing = runImport(h.ctx, 3, "/a.wav");
    const opening = openScene(h.ctx, "/other");
    expect(busy(h)).toBe(2);
    await h.answer("openScene", scene);
    await h.answer("importAudioToMemory", outcome(row(3, { has_audio: true })));
    await importing;
    // The import's answer came for the old scene: dropped, and its mark gone.
    expect(busy(h)).toBe(1);
    for (const [name, value] of [["listMemories", []], ["editState", editState(false)], ["listSongs", []], ["getProfile", null]] as const) {
      await h.answer(name, value);
    }
    await opening;
    expect(busy(h)).toBe(0);
    expect(h.waiting()).toEqual([]);
  });
});

describe("fit answers", () => {
  const asked = { fitRequest: { index: 12, proposal: proposal(), vueltaAPreguntar: false } };

  it("Fit the tempo remembers adjust, fits the asked memory and adds its step to the notice", async () => {
    const h = flowHarness(withScene({ ...asked, replaceToast: { index: 12, pasos: 1 }, toastBaseline: editState() }));
    const done = answerFit(h.ctx, 8, 2400, true);
    expect(h.state().audio).toMatchObject({ fitRequest: null, fitChoice: "adjust" });
    expect((await h.answer("applyGridFit")).args).toEqual([12, 8, 2400]);
    await answerReloads(h, false);
    await done;
    expect(h.state().audio.replaceToast).toEqual({ index: 12, pasos: 2 });
  });

  it("a failed fit shows its text and keeps the remembered choice", async () => {
    const h = flowHarness(withScene(asked));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const done = answerFit(h.ctx, 8, 2400, true);
    await h.refuse("applyGridFit", { code: "edit.invalidValue", detail: "" });
    await done;
    expect(h.state().window.errors).not.toEqual([]);
    expect(h.state().audio.fitChoice).toBe("adjust");
  });

  it("an unticked answer changes nothing remembered", () => {
    const h = flowHarness(withScene({ ...asked, fitChoice: "leave" }));
    leaveFit(h.ctx, false);
    expect(h.state().audio).toMatchObject({ fitChoice: "leave", fitRequest: null });
  });
});

describe("the replace notice", () => {
  it("closes on a reload of the edit state that is not the import's own", () => {
    const h = flowHarness(withScene());
    h.ctx.dispatch({ type: "edits/stateLoaded", editState: editState() });
    h.ctx.dispatch({ type: "audio/replaced", index: 12 });
    expect(h.state().audio.toastBaseline).toBe(h.state().edits.editState);
    h.ctx.dispatch({ type: "audio/ownReload" });
    h.ctx.dispatch({ type: "edits/stateLoaded", editState: editState() });
    expect(h.state().audio.replaceToast).not.toBeNull();
    h.ctx.dispatch({ type: "edits/stateLoaded", editState: editState() }); // a field edit, say
    expect(h.state().audio.replaceToast).toBeNull();
  });

  it("an open forgets the question, the remembered choice, the silences and the notice", () => {
    const h = flowHarness(
      withScene({
        fitChoice: "adjust",
        fitRequest: { index: 1, proposal: proposal(), vueltaAPreguntar: false },
        silenceByMemory: { 1: { leading: true, trailing: true } },
        replaceToast: { index: 1, pasos: 1 },
        exportedTo: "/x/001.wav",
        importing: 1,
      }),
    );
    openAnother(h);
    expect(h.state().audio).toMatchObject({
      fitChoice: null,
      fitRequest: null,
      silenceByMemory: {},
      replaceToast: null,
      exportedTo: "/x/001.wav",
      importing: 1,
    });
  });
});

describe("runExport", () => {
  it("clears the last path, asks for a folder and keeps where the file went", async () => {
    const h = flowHarness(withScene({ exportedTo: "/old/001.wav" }));
    const done = runExport(h.ctx, 7);
    expect(h.state().audio.exportedTo).toBeNull();
    await h.answer("pickExportFolder", "/home/ana/Exports");
    expect((await h.answer("exportAudio", "/home/ana/Exports/007.wav")).args).toEqual([7, "/home/ana/Exports"]);
    await done;
    expect(h.state().audio.exportedTo).toBe("/home/ana/Exports/007.wav");
  });

  it("shows a refusal, such as a file already there", async () => {
    const h = flowHarness(withScene());
    vi.spyOn(console, "error").mockImplementation(() => {});
    const done = runExport(h.ctx, 7);
    await h.answer("pickExportFolder", "/x");
    await h.refuse("exportAudio", { code: "export.exists", detail: "ya existe" });
    await done;
    expect(h.state().window.errors).toMatchObject([{ kind: "failure" }]);
    expect(h.state().audio.exportedTo).toBeNull();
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
