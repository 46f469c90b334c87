import { describe, expect, it } from "vitest";
import type { AppState } from "@/app/state";
import { i18n } from "@/i18n";
import { requestDisconnect } from "../pedal/disconnect";
import { save } from "../save/flow";
import { flowHarness, sceneShown, settle } from "@/test/fake-client";
import { connection, dirty } from "@/test/fixtures";
import { requestQuit } from "../window/quit";
import { answerUnsaved, unsavedQuestion, type UnsavedAnswer, type UnsavedQuestionKind } from "./flow";

type Patch = (s: AppState) => AppState;

const asking: Record<string, Patch> = {
  quit: (s) => ({ ...s, window: { ...s.window, askQuit: true } }),
  disconnect: (s) => ({ ...s, pedal: { ...s.pedal, askDisconnect: true }, connection: { ...s.connection, volume: "/media/RC5" } }),
  connection: (s) => ({ ...s, connection: { ...s.connection, pendingConnection: connection("/media/RC5", { unsaved_changes: true }) } }),
  toolbarOpen: (s) => ({ ...s, scene: { ...s.scene, askOpen: true } }),
  systemOpen: (s) => ({ ...s, scene: { ...s.scene, openRequest: "/home/ana/Set.vandrelico" } }),
};

function asked(...which: string[]) {
  const h = flowHarness(sceneShown({ edits: { editState: dirty } }));
  for (const name of which) h.set(asking[name]);
  return h;
}

describe("unsavedQuestion", () => {
  it.each<[string[], UnsavedQuestionKind | null, string | null]>([
    [[], null, null],
    [["quit"], "quit", "quit.unsavedHint"],
    [["disconnect"], "disconnect", "pedal.unsavedDisconnectHint"],
    [["connection"], "connection", "pedal.unsavedHint"],
    [["toolbarOpen"], "open", "toolbar.unsavedOpenHint"],
    [["systemOpen"], "open", "toolbar.unsavedOpenHint"],
    // One question on screen at a time: the quit first, then the disconnect, the connection, the open.
    [["toolbarOpen", "connection", "disconnect", "quit"], "quit", "quit.unsavedHint"],
    [["toolbarOpen", "connection", "disconnect"], "disconnect", "pedal.unsavedDisconnectHint"],
    [["systemOpen", "connection"], "connection", "pedal.unsavedHint"],
  ])("with %j asked shows %s", (which, kind, body) => {
    const question = unsavedQuestion(asked(...which).state());
    expect(question?.kind ?? null).toBe(kind);
    expect(question?.body ?? null).toBe(body);
    if (body) expect(i18n.exists(body)).toBe(true);
  });
});

describe("the answer to an unsaved-changes question", () => {
  // The command the action asked about starts with.
  const questions: [string, string][] = [
    ["quit", "closeApp"],
    ["disconnect", "disconnectPedal"],
    ["connection", "openScene"],
    ["toolbarOpen", "pickSceneToOpen"],
    ["systemOpen", "openScene"],
  ];
  // Answer, what the package save answers, and whether the action goes on.
  const answers: [UnsavedAnswer, boolean | null, boolean][] = [
    ["cancel", null, false],
    ["discard", null, true],
    ["save", false, false],
    ["save", true, true],
  ];
  const rows = questions.flatMap(([question, command]) => answers.map(([answer, saved, goesOn]) => [question, answer, saved, goesOn, command] as const));

  it.each(rows)("%s: %s (saved: %s) goes on: %s", async (question, answer, saved, goesOn, command) => {
    const h = asked(question);
    let saves = 0;
    const save = async () => {
      saves++;
      return saved === true;
    };
    void answerUnsaved(h.ctx, answer, save);
    await settle();
    expect(saves).toBe(answer === "save" ? 1 : 0);
    expect(h.waiting().map((c) => c.name)).toEqual(goesOn ? [command] : []);
    // Cancel and the answers that go on close the question; a save that did not happen keeps it.
    expect(unsavedQuestion(h.state())).toEqual(answer === "save" && !saved ? unsavedQuestion(asked(question).state()) : null);
  });

  it("does nothing without a question on screen", async () => {
    const h = asked();
    await answerUnsaved(h.ctx, "discard", async () => true);
    expect(h.waiting()).toEqual([]);
  });

  it.each([
    ["disconnect", requestDisconnect, (s: AppState) => s.pedal.askDisconnect, "disconnectPedal"],
    ["quit", requestQuit, (s: AppState) => s.window.askQuit, "closeApp"],
  ] as const)("before a %s: a cancelled package save keeps the question and the program; Discard goes on", async (_, request, asking, command) => {
    const h = flowHarness(sceneShown({ edits: { editState: dirty }, connection: { volume: "/media/RC5" } }));
    void request(h.ctx);
    await settle();
    expect(asking(h.state())).toBe(true);
    const answered = answerUnsaved(h.ctx, "save", save);
    await settle();
    h.take("pickPackageDestination").resolve(null);
    await answered;
    expect(asking(h.state())).toBe(true);
    expect(h.waiting(command)).toHaveLength(0);
    void answerUnsaved(h.ctx, "discard", save);
    await settle();
    expect(asking(h.state())).toBe(false);
    expect(h.waiting(command)).toHaveLength(1);
  });
});
