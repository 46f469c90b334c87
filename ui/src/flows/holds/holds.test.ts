// One dialog at a time, and what waits runs in turn: the settings, every unsaved-changes question
// and every action that waits its turn, two by two, over the real reducers and a window-like loop
// that runs what waits whenever nothing holds it (as App's effect does).
import { describe, expect, it } from "vitest";
import type { AppState } from "@/app/state";
import { windowHandlers } from "@/app/handlers";
import type { PendingWrite } from "@/lib/api/types";
import { dialogsUp } from "@/test/dialogs";
import { FakeClient, flowHarness, sceneShown, settle, type FlowHarness } from "@/test/fake-client";
import { clean, connection, dirty, importOutcome, profile, row, rows, summary } from "@/test/fixtures";
import { runImport } from "../audio/flow";
import { connect } from "../connection/flow";
import { requestDisconnect } from "../pedal/disconnect";
import { cancelWrite, confirmWrite, startWrite } from "../pedal/flow";
import { answerSaveQuestion, save } from "../save/flow";
import { requestSystemOpen, requestToolbarOpen } from "../scene/flow";
import { answerUnsaved } from "../unsaved/flow";
import { requestQuit } from "../window/quit";
import { openSettings } from "../window/settings";
import type { HeldAction } from "./reducer";
import { sceneHeld } from "./rule";
import { runHeld } from "./run";

const VOLUME = "/media/u/BOSS RC-5";
const OTHER = "/x/Other.vandrelico";
const writePlan: PendingWrite = {
  pairs: ["memory"],
  audio_pending: [],
  audio_unreadable: [],
  audio: { files: 0, total_bytes: 0, replaces: [], unchanged: 0, free_bytes: null },
};
const audioPlan = (files: number) => ({ files, total_bytes: files * 1000, free_bytes: null });

interface Watched extends FlowHarness {
  /** Every moment two or more dialogs were up at once. */
  together: string[][];
}

/**
 * A harness whose loads answer at once and whose every action is followed, as in the window, by a
 * look at the dialogs and a try at what waits. The pedal is connected and the scene unsaved, so
 * every action that can ask does ask.
 */
function watched(start: Partial<AppState["edits"]["editState"]> = dirty): Watched {
  const fake = new FakeClient({ listMemories: () => rows(3), editState: () => clean, listSongs: () => [], getProfile: () => profile });
  const h = flowHarness(sceneShown({ edits: { editState: { ...clean, ...start } }, connection: { volume: VOLUME } }), fake);
  const together: string[][] = [];
  const dispatch = h.ctx.dispatch;
  h.ctx.dispatch = (action) => {
    dispatch(action);
    const up = dialogsUp(h.state());
    if (up.length > 1) together.push(up);
    setTimeout(() => runHeld(h.ctx), 0);
  };
  return Object.assign(h, { together });
}

/** The actions that wait their turn and ask a question of their own over unsaved changes. */
type Kind = Exclude<HeldAction["kind"], "write" | "save" | "import">;
const KINDS: Kind[] = ["settings", "quit", "disconnect", "connect", "toolbarOpen", "systemOpen"];

/** How each is asked for: the settings from the menu, the others as their button or the system asks. */
const ASK: Record<Kind, (h: FlowHarness) => Promise<void>> = {
  settings: (h) => openSettings(h.ctx),
  quit: (h) => requestQuit(h.ctx),
  disconnect: (h) => requestDisconnect(h.ctx),
  connect: (h) => connect(h.ctx),
  toolbarOpen: (h) => requestToolbarOpen(h.ctx),
  systemOpen: (h) => requestSystemOpen(h.ctx, OTHER),
};

/** The dialog each brings up when it runs over unsaved changes. */
const SHOWS: Record<Kind, string> = {
  settings: "settings",
  quit: "unsaved:quit",
  disconnect: "unsaved:disconnect",
  connect: "unsaved:connection",
  toolbarOpen: "unsaved:open",
  systemOpen: "unsaved:open",
};

async function ask(h: FlowHarness, kind: Kind) {
  void ASK[kind](h);
  await settle();
}

/** Answers what a running action asks of the pedal before its dialog shows (a connection's search and answer). */
async function bringUp(h: FlowHarness, kind: Kind) {
  await settle();
  if (kind !== "connect") return;
  await h.answer("findPedal", { path: VOLUME, via: "mounted" });
  await h.answer("connectPedal", connection(VOLUME, { unsaved_changes: true }));
}

/** Closes the dialog up: Cancel on a question, the settings closed. */
async function close(h: FlowHarness) {
  if (h.state().window.settingsOpen) h.ctx.dispatch({ type: "window/settingsClosed" });
  else await answerUnsaved(h.ctx, "cancel");
  await settle();
}

describe("one dialog at a time: the settings and every question, two by two", () => {
  // What is up first, and what is asked for while it is.
  const pairs = (["settings", "quit", "disconnect", "connect", "toolbarOpen", "systemOpen"] as Kind[]).flatMap((up) =>
    KINDS.map((then) => [up, then] as const),
  );

  it.each(pairs)("with %s up, %s waits until it is closed", async (up, then) => {
    const h = watched();
    await ask(h, up);
    await bringUp(h, up);
    expect(dialogsUp(h.state())).toEqual([SHOWS[up]]);
    const before = h.fake.names().length;

    await ask(h, then);
    // Nothing of it runs over the dialog: no command, no second dialog.
    expect(dialogsUp(h.state())).toEqual([SHOWS[up]]);
    expect(h.fake.names().slice(before)).toEqual([]);
    // The settings over a dialog are refused, as every shortcut is; a quit asked twice asks once.
    const refused = then === "settings" || (then === "quit" && up === "quit");
    expect(h.state().holds.queue).toEqual(refused ? [] : [expect.objectContaining({ kind: then })]);

    await close(h);
    await bringUp(h, then);
    expect(dialogsUp(h.state())).toEqual(refused ? [] : [SHOWS[then]]);
    expect(h.state().holds.queue).toEqual([]);
    expect(h.together).toEqual([]);
  });
});

describe("what waits for a write's plan runs in the order asked for, each to its end", () => {
  const pairs = KINDS.flatMap((first) => KINDS.filter((k) => k !== first).map((second) => [first, second] as const));

  it.each(pairs)("%s, then %s", async (first, second) => {
    const h = watched();
    void startWrite(h.ctx);
    await settle();
    await ask(h, first);
    await ask(h, second);
    expect(h.state().holds.queue.map((held) => held.kind)).toEqual([first, second]);
    await h.answer("pendingWrite", writePlan);
    expect(dialogsUp(h.state())).toEqual(["write"]);

    cancelWrite(h.ctx);
    await bringUp(h, first);
    expect(dialogsUp(h.state())).toEqual([SHOWS[first]]);
    expect(h.state().holds.queue.map((held) => held.kind)).toEqual([second]);
    await close(h);
    await bringUp(h, second);
    expect(dialogsUp(h.state())).toEqual([SHOWS[second]]);
    await close(h);
    expect(dialogsUp(h.state())).toEqual([]);
    expect(h.together).toEqual([]);
  });

  it("an open answered Discard opens its scene before the connection asked after it starts", async () => {
    const h = watched();
    void startWrite(h.ctx);
    await settle();
    await ask(h, "systemOpen");
    await ask(h, "connect");
    await h.answer("pendingWrite", writePlan);
    cancelWrite(h.ctx);
    await settle();
    expect(dialogsUp(h.state())).toEqual(["unsaved:open"]);
    void answerUnsaved(h.ctx, "discard");
    await settle();
    // The package is still opening: the connection has not begun.
    expect(h.waiting().map((c) => c.name)).toEqual(["openScene"]);
    await h.answer("openScene", summary("Other"));
    await settle();
    expect(h.state().scene.packagePath).toBe(OTHER);
    // Now the connection runs, against the scene just opened (nothing unsaved: it does not ask).
    await h.answer("findPedal", { path: VOLUME, via: "mounted" });
    await h.answer("connectPedal", connection(VOLUME));
    expect(h.take("openScene").args).toEqual([VOLUME]);
    expect(h.together).toEqual([]);
  });
});

describe("three actions asked for while a save plans", () => {
  it("run after it in order, each to its end: the pedal connects, then the package opens, then the settings", async () => {
    const h = watched();
    h.set((s) => ({ ...s, connection: { ...s.connection, volume: null } }));
    const saving = save(h.ctx);
    await h.answer("pickPackageDestination", "/x/Set.vandrelico");
    await ask(h, "connect");
    await ask(h, "systemOpen");
    await ask(h, "settings");
    expect(h.state().holds.queue.map((held) => held.kind)).toEqual(["connect", "systemOpen", "settings"]);
    await h.answer("planAudioSave", audioPlan(2));
    expect(dialogsUp(h.state())).toEqual(["save question"]);
    answerSaveQuestion(h.ctx, true);
    await settle();
    expect(dialogsUp(h.state())).toEqual(["save progress"]);
    await h.answer("saveScene", "/x/Set.vandrelico");
    expect(await saving).toBe(true);

    await h.answer("findPedal", { path: VOLUME, via: "mounted" });
    // Only the connection runs until its scene is open.
    expect(h.waiting().map((c) => c.name)).toEqual(["connectPedal"]);
    await h.answer("connectPedal", connection(VOLUME));
    expect(h.waiting().map((c) => c.name)).toEqual(["openScene"]);
    await h.answer("openScene", summary("RC-5"));
    await settle();
    expect(h.state().connection.volume).toBe(VOLUME);
    expect(h.waiting().map((c) => c.name)).toEqual(["openScene"]);
    expect(h.state().window.settingsOpen).toBe(false);
    await h.answer("openScene", summary("Other"));
    await settle();
    expect(h.state().scene.packagePath).toBe(OTHER);
    expect(dialogsUp(h.state())).toEqual(["settings"]);
    expect(h.fake.callsOf("openScene").map((c) => c.args[0])).toEqual([VOLUME, OTHER]);
    expect(h.state().window.savedTo).toBe("/x/Set.vandrelico");
    expect(h.together).toEqual([]);
  });
});

describe("the scene stays as its dialog describes it, from the click on Save or Write to pedal", () => {
  // Brings a save or a write to a moment before or under its dialog; answers what ends it well.
  const MOMENTS: [string, (h: Watched) => Promise<() => Promise<void>>][] = [
    ["the save's destination", async (h) => {
      const done = save(h.ctx);
      await settle();
      return async () => {
        await h.answer("pickPackageDestination", "/x/Set.vandrelico");
        await h.answer("planAudioSave", audioPlan(0));
        await h.answer("saveScene", "/x/Set.vandrelico");
        await done;
      };
    }],
    ["the save's plan", async (h) => {
      const done = save(h.ctx);
      await h.answer("pickPackageDestination", "/x/Set.vandrelico");
      return async () => {
        await h.answer("planAudioSave", audioPlan(1));
        answerSaveQuestion(h.ctx, true);
        await h.answer("saveScene", "/x/Set.vandrelico");
        await done;
      };
    }],
    ["the write's plan", async (h) => {
      void startWrite(h.ctx);
      await settle();
      return async () => {
        await h.answer("pendingWrite", writePlan);
        const writing = confirmWrite(h.ctx);
        await h.answer("writeSceneToPedal", { written: [{ pair: "memory" }], unchanged: [], identity: null, audio_pending: [], audio_unreadable: [] });
        await writing;
      };
    }],
    ["the write", async (h) => {
      h.set((s) => ({ ...s, pedal: { ...s.pedal, pendingWrite: writePlan } }));
      const writing = confirmWrite(h.ctx);
      await settle();
      return async () => {
        await h.answer("writeSceneToPedal", { written: [], unchanged: [], identity: null, audio_pending: [], audio_unreadable: [] });
        await writing;
      };
    }],
  ];

  it.each(MOMENTS)("during %s an undo, a redo and a batch or song dialog change nothing, a dropped file waits; afterwards they run", async (_, enter) => {
    const h = watched({ can_undo: true, can_redo: true, dirty: true });
    const on = windowHandlers(h.ctx, async () => {});
    const key = (key: string) => on.keyDown(new KeyboardEvent("keydown", { key, ctrlKey: true }));
    const finish = await enter(h);
    expect(sceneHeld(h.state())).toBe(true);
    const before = h.fake.names().length;
    key("z");
    key("y");
    on.undo();
    on.redo();
    on.applyValue();
    on.renameSong({ id: 1, name: "Intro", first: 1, last: 2 });
    await runImport(h.ctx, 2, "/x/loop.wav");
    await settle();
    expect(h.fake.names().slice(before)).toEqual([]);
    expect(h.state().batch).toMatchObject({ batchDialog: null, songToRename: null });
    expect(h.state().holds.queue).toMatchObject([{ kind: "import", index: 2, path: "/x/loop.wav" }]);

    await finish();
    await settle();
    // The file dropped meanwhile is imported into its row once the scene is free.
    const { args } = await h.answer("importAudioToMemory", importOutcome(row(2, { has_audio: true })));
    expect(args).toEqual([2, "/x/loop.wav"]);
    await settle();
    expect(sceneHeld(h.state())).toBe(false);
    on.undo();
    await settle();
    expect(h.waiting().map((c) => c.name)).toEqual(["undo"]);
    expect(h.together).toEqual([]);
  });
});
