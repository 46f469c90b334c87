// The window's flows against a model of what a person may do and of a back end whose replies come
// in any order and after any delay: random runs of user actions and replies over the real reducers
// and flows, checked after every step. At most one dialog at any moment; once nothing runs and no
// dialog is up, nothing holds the scene; a save or a write stores what its dialog described; every
// save, write and import asked for (a file dropped while the scene is held included, the same file
// again on the same row too) starts once, in the order asked for, or is refused with a reason; no
// undo or redo reaches the scene while it is held; the program never ends while a save or a write
// copies, nor while an import runs or anything asked for waits, unless the user chose to discard
// it; a quit asked for is never lost: it ends the program, asks, or is refused with its reason, and
// one that waited for a save, a write or an import that fails leaves the program up, showing the
// failure; no failure or refusal leaves the error banner before the user has seen it.
// VANDRELICO_MODEL_RUNS sets the number of runs (a longer search), VANDRELICO_MODEL_SEED the seed.
import fc from "fast-check";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { windowHandlers } from "@/app/handlers";
import type { AppState } from "@/app/state";
import type { FitRequest } from "@/flows/audio/reducer";
import type { Notice } from "@/flows/window/reducer";
import type { PendingWrite } from "@/lib/api/types";
import { dialogsUp } from "@/test/dialogs";
import { FakeClient, flowHarness, sceneShown, settle, type FakeCall, type FlowHarness } from "@/test/fake-client";
import { clean, coded, connection, detail, profile, row, rows, summary } from "@/test/fixtures";
import { answerFit, leaveFit, runImport } from "../audio/flow";
import { applyValue } from "../batch/flow";
import { editMemoryField, editSystemField } from "../edits/flow";
import { writeUnderWay } from "../pedal/reducer";
import { acknowledgeInterrupted, cancelWrite, confirmWrite } from "../pedal/flow";
import { answerSaveQuestion, closeProgress } from "../save/flow";
import { saving } from "../save/reducer";
import { requestSystemOpen } from "../scene/flow";
import { answerUnsaved } from "../unsaved/flow";
import { requestQuit } from "../window/quit";
import { saveOrWriteUnderWay, sceneHeld } from "./rule";
import { runHeld } from "./run";

const VOLUME = "/media/u/BOSS RC-5";
const OTHER = "/x/Other.vandrelico";
const SAVED = "/x/Saved.vandrelico";

/** The commands whose failure the model plays: the plan and copy of a write and of a save, an import. */
const FAILING: Record<string, unknown> = {
  importAudioToMemory: coded("audio.io"),
  pendingWrite: { ...coded("write.io"), identity: null, partial: null },
  writeSceneToPedal: { ...coded("write.io"), identity: null, partial: null },
  planAudioSave: coded("save.io"),
  saveScene: coded("save.io"),
};

/** The commands that change what is on disk: the program must not end while one of them runs. */
const COPIES = ["saveScene", "writeSceneToPedal"];

type Tracked = "save" | "write" | "import";

/** An entry of the error banner, for a fault's words. */
const said = (notice: Notice) => (notice.kind === "failure" ? `failure ${JSON.stringify(notice.failure)}` : JSON.stringify(notice));

/** A save, a write or an import asked for and not yet started: `key` tells two identical requests apart. */
interface Expected {
  kind: Tracked;
  key: string;
}

/**
 * The back end as the window sees it: the scene's content changes with every edit, and each reply
 * is worked out when its call arrives (the back end runs commands in the order they come) and
 * handed back whenever the run says.
 */
class World {
  h: FlowHarness;
  on: ReturnType<typeof windowHandlers>;
  /** The scene's content: a new number for every change. */
  content = 1;
  private nextContent = 2;
  /** The content last opened or saved: the scene is unsaved when it differs. */
  base = 1;
  history: number[] = [];
  future: number[] = [];
  planned: { write: number | null; save: number | null } = { write: null, save: null };
  disk: { pedal: number | null; package: number | null } = { pedal: null, package: null };
  processed = 0;
  values = new Map<FakeCall, unknown>();
  /** Every broken promise, in words. */
  faults: string[] = [];
  expected: Expected[] = [];
  ended = false;
  /** A quit was asked for and the window has not yet ended, asked, or said why it stays. */
  quitPending = false;
  /** The quit question came up (for the quit asked last). */
  quitAsked = false;
  /** A save or a write failed or was refused while a quit waited: the program stays, and asks nothing. */
  quitRefused = false;
  imports = 0;
  log: string[] = [];
  /** The last request of the user that may wait its turn: a save, a write, an import, or another that waits. */
  lastAsked: string | null = null;
  /** The user answered Discard to the quit question: what waited behind it may go with the program. */
  discarded = false;
  /** The error banner's entries the user has had in front of them at an action of theirs. */
  private seen = new Set<unknown>();

  constructor() {
    const fake = new FakeClient();
    this.h = flowHarness(
      sceneShown({
        scene: { rows: rows(3), profile },
        edits: { editState: clean },
        connection: { volume: VOLUME, identity: { volume_id: null, counters: {} } },
      }),
      fake,
    );
    const dispatch = this.h.ctx.dispatch;
    this.h.ctx.dispatch = (action) => {
      const shown = this.state().window.errors;
      dispatch(action);
      const hidden = shown.filter((e) => !this.seen.has(e) && !this.state().window.errors.includes(e));
      if (hidden.length > 0) this.faults.push(`${hidden.map(said)} left the window unseen (after ${action.type} ${JSON.stringify(action)})`);
      const up = dialogsUp(this.h.state());
      if (up.length > 1) this.faults.push(`two dialogs at once: ${up.join(" + ")} (after ${action.type})`);
      if (action.type === "window/errorNotice" && action.notice.kind === "text") this.refusal(action.notice.key);
      // Any other request that waits (an open, a quit…): the same Save or Write after it is a request of its own.
      if (action.type === "holds/queued" && !action.first && !["save", "write", "import"].includes(action.held.kind)) this.lastAsked = action.held.kind;
      // As the window's effect does: what waits is tried whenever the state changes.
      setTimeout(() => runHeld(this.h.ctx), 0);
    };
    // An undo or a redo is judged by the window as it was when the call was sent.
    const client = this.h.ctx.client;
    this.h.ctx.client = new Proxy(client, {
      get: (target, name: string) => {
        if (name === "undo" || name === "redo") {
          const s = this.state();
          const up = dialogsUp(s);
          if (up.length > 0 || saveOrWriteUnderWay(s)) this.faults.push(`${name} reached the scene while it was held (${up.join(", ") || "a save or a write under way"})`);
        }
        return target[name as keyof typeof target];
      },
    });
    this.on = windowHandlers(this.h.ctx, async () => {});
  }

  state(): AppState {
    return this.h.state();
  }

  get dirty() {
    return this.content !== this.base;
  }

  private change() {
    this.history.push(this.content);
    this.future = [];
    this.content = this.nextContent++;
  }

  private editState() {
    return { dirty: this.dirty, can_undo: this.history.length > 0, can_redo: this.future.length > 0 };
  }

  /** A refusal banner resolves the oldest request of its kind still waiting to start. */
  private refusal(key: string) {
    const kind = (
      { "toolbar.saveStopped": "save", "pedal.writeStopped": "write", "pedal.writeStoppedForgotten": "write", "audio.importStopped": "import" } as const
    )[key];
    if (!kind) return;
    this.started(kind, null);
    if (this.quitPending) this.quitRefused = true;
  }

  /** The user acts: what the error banner shows now has been in front of them. */
  look() {
    for (const e of this.state().window.errors) this.seen.add(e);
  }

  /** A save, a write or an import started: it must be the first one asked for and not started yet. */
  private started(kind: Tracked, key: string | null) {
    const head = this.expected[0];
    if (!head || head.kind !== kind || (key !== null && head.key !== key)) {
      this.faults.push(`${kind}${key ? ` ${key}` : ""} started, but the next asked for is ${head ? `${head.kind} ${head.key}` : "nothing"}`);
      return;
    }
    this.expected.shift();
  }

  /** What the back end does when a call arrives, and what it will answer. */
  private arrive(call: FakeCall): unknown {
    const [a, b] = call.args as [unknown, unknown];
    switch (call.name) {
      case "openScene":
        this.content = this.base = this.nextContent++;
        this.history = [];
        this.future = [];
        return summary(String(a));
      case "listMemories":
        return rows(3);
      case "editState":
        return this.editState();
      case "listSongs":
        return [];
      case "getProfile":
        return profile;
      case "getMemory":
        return detail(Number(a));
      case "getSystem":
        return {};
      case "editMemoryField":
      case "editSystemField":
      case "applyBatchField":
        this.change();
        return null;
      case "applyGridFit":
        this.change();
        return row(Number(a), { needs_review: false });
      case "undo":
      case "redo": {
        const [from, to] = call.name === "undo" ? [this.history, this.future] : [this.future, this.history];
        const back = from.pop();
        if (back === undefined) return { memories: [], system_changed: false, songs_changed: false };
        to.push(this.content);
        this.content = back;
        return { memories: [1], system_changed: false, songs_changed: false };
      }
      case "pickWav":
        this.started("import", null);
        return `/x/picked-${++this.imports}.wav`;
      case "importAudioToMemory":
        if (!String(b).includes("picked")) this.started("import", `${a}:${b}`);
        this.change();
        return {
          row: row(Number(a), { has_audio: true, needs_review: true }),
          proposal: {
            duration_seconds: 4,
            anchor_tenths: null,
            anchor_source: null,
            current_tempo_tenths: 1200,
            current_measures: 4,
            current_drift: 0.25,
            candidates: [{ measures: 1, tempo_tenths: 2400, drift: 0 }],
            best: 0,
            far_from_anchor: false,
            silence: { leading: false, trailing: false },
          },
        };
      case "pickSceneToOpen":
        return OTHER;
      case "findPedal":
        return { path: VOLUME, via: "mounted" };
      case "connectPedal":
        return connection(VOLUME, { unsaved_changes: this.dirty });
      case "disconnectPedal":
        return true;
      case "closeScene":
        return null;
      case "pickPackageDestination":
        this.started("save", null);
        return SAVED;
      case "planAudioSave":
        this.planned.save = this.content;
        return { files: 1, total_bytes: 1000, free_bytes: null };
      case "saveScene":
        if (this.content !== this.planned.save) this.faults.push(`saved content ${this.content}, its question described ${this.planned.save}`);
        return SAVED;
      case "pendingWrite": {
        // A connection made for a write plans on its own; only Write with a pedal is tracked.
        if (!this.state().connection.finding) this.started("write", String(a));
        this.planned.write = this.content;
        const plan: PendingWrite = {
          pairs: ["memory"],
          audio_pending: [],
          audio_unreadable: [],
          audio: { files: 0, total_bytes: 0, replaces: [], unchanged: 0, free_bytes: null },
        };
        return plan;
      }
      case "writeSceneToPedal":
        if (this.content !== this.planned.write) this.faults.push(`wrote content ${this.content}, its dialog described ${this.planned.write}`);
        return { written: [{ pair: "memory" }], unchanged: [], identity: null, audio_pending: [], audio_unreadable: [] };
      case "closeApp": {
        const copying = this.h.fake.waiting().filter((c) => COPIES.includes(c.name));
        if (copying.length > 0) this.faults.push(`the program ended during ${copying.map((c) => c.name)}`);
        if (this.quitRefused) this.faults.push("the program ended after the save, the write or the import a quit waited for failed");
        const importing = this.h.fake.waiting().some((c) => c.name === "importAudioToMemory" || c.name === "pickWav");
        if (!this.discarded && (importing || this.expected.length > 0)) {
          this.faults.push(`the program ended with ${importing ? "an import running" : `${this.expected.map((e) => `${e.kind} ${e.key}`)} asked for`}`);
        }
        const unseen = this.state().window.errors.filter((e) => !this.seen.has(e));
        if (unseen.length > 0) this.faults.push(`the program ended before ${unseen.map(said)} was seen`);
        this.ended = true;
        return null;
      }
      default:
        return null;
    }
  }

  /** Lets the flows move, then works out every call made meanwhile, in the order made. */
  async step() {
    for (let round = 0; round < 20; round++) {
      const before = this.state();
      await settle();
      const calls = this.h.fake.calls;
      const made = this.processed < calls.length;
      while (this.processed < calls.length) {
        const call = calls[this.processed++];
        this.values.set(call, this.arrive(call));
      }
      if (!made && this.state() === before) break;
    }
    this.check();
  }

  /** Hands back one waiting reply: `which` picks it among them, `failing` fails a command that may fail. */
  async reply(which: number, failing: boolean) {
    const waiting = this.h.fake.waiting();
    if (waiting.length === 0) return;
    const call = waiting[which % waiting.length];
    call.answered = true;
    const value = this.values.get(call);
    const failure = failing ? FAILING[call.name] : undefined;
    if (failure !== undefined) {
      if (this.quitPending) this.quitRefused = true;
      call.reject(failure);
    } else {
      if (call.name === "saveScene") {
        this.disk.package = this.content;
        this.base = this.content;
      }
      if (call.name === "writeSceneToPedal") {
        this.disk.pedal = this.content;
        // A scene of the pedal matches its pedal once written.
        if (this.state().scene.packagePath === null) this.base = this.content;
      }
      call.resolve(value);
    }
    this.log.push(`reply ${call.name}${failure !== undefined ? " (fails)" : ""}`);
    await this.step();
  }

  /**
   * Asks for a save, a write or an import: expected to start in its turn. Only the same Save or
   * Write clicked again while its own action waits, nothing asked between, runs once.
   */
  expect(kind: Tracked, key: string) {
    const request = `${kind} ${key}`;
    const last = this.expected.at(-1);
    const again = kind !== "import" && this.lastAsked === request && last?.kind === kind && last.key === key;
    if (!again) this.expected.push({ kind, key });
    this.lastAsked = request;
  }


  check() {
    const s = this.state();
    if (this.quitRefused && s.window.askQuit) this.faults.push("a quit asked during a save or a write that failed asks about closing");
    if (s.window.askQuit) this.quitAsked = true;
    // Answered: the program ends, the question comes up, or the window says why it stays.
    if (this.ended || s.window.askQuit || this.quitRefused) this.quitPending = false;
    const quiet = this.h.fake.waiting().length === 0 && dialogsUp(s).length === 0;
    if (quiet && sceneHeld(s)) this.faults.push("nothing runs and no dialog is up, yet the scene is held");
    if (quiet && s.holds.queue.length > 0) this.faults.push(`nothing runs and no dialog is up, yet ${s.holds.queue.map((q) => q.kind)} waits`);
  }

  /** Ends a run: every reply handed back and every dialog dismissed, then nothing may be left waiting. */
  async drain() {
    for (let i = 0; i < 200 && !this.ended; i++) {
      if (this.h.fake.waiting().length > 0) await this.reply(0, false);
      else if (dialogsUp(this.state()).length > 0) {
        this.look();
        await escape(this);
      } else break;
    }
    if (this.ended) return;
    if (this.quitPending) this.faults.push("a quit vanished: the program is up, with no question and no reason");
    if (this.expected.length > 0) this.faults.push(`asked for and never started: ${this.expected.map((e) => `${e.kind} ${e.key}`)}`);
  }
}

type Answer = (w: World) => void;

/** Each dialog's way out (Escape, or what stands for it) and its confirming button, by name. */
const ANSWERS: Record<string, [escape: Answer, confirm: Answer]> = {
  unsaved: [(w) => void answerUnsaved(w.h.ctx, "cancel"), (w) => void answerUnsaved(w.h.ctx, "discard")],
  "save question": [(w) => answerSaveQuestion(w.h.ctx, false), (w) => answerSaveQuestion(w.h.ctx, true)],
  // The copy has no way out; its failure form closes either way.
  "save progress": [closeFailedProgress, closeFailedProgress],
  write: [(w) => cancelWrite(w.h.ctx), (w) => void confirmWrite(w.h.ctx)],
  writing: [() => {}, () => {}],
  "last write": [(w) => w.h.ctx.dispatch({ type: "pedal/interruptedClosed" }), (w) => acknowledgeInterrupted(w.h.ctx)],
  "file notice": [(w) => w.h.ctx.dispatch({ type: "pedal/fileNoticeClosed" }), (w) => w.h.ctx.dispatch({ type: "pedal/fileNoticeClosed" })],
  batch: [(w) => w.h.ctx.dispatch({ type: "batch/closed" }), (w) => void applyValue(w.h.ctx, "MASTER", "DubMode", "1")],
  fit: [(w) => leaveFit(w.h.ctx, false), (w) => void answerFit(w.h.ctx, ...best(w.state().audio.fitRequest!), false)],
  settings: [(w) => w.h.ctx.dispatch({ type: "window/settingsClosed" }), (w) => w.h.ctx.dispatch({ type: "window/settingsClosed" })],
};

function closeFailedProgress(w: World) {
  if (w.state().save.saveProgress?.fallo !== undefined) closeProgress(w.h.ctx);
}

/** Answers the dialog on top: Escape (0) or its confirming button (1). */
async function answerTop(w: World, which: 0 | 1) {
  const top = dialogsUp(w.state())[0];
  if (top === "unsaved:quit" && which === 1) w.discarded = true;
  if (top) ANSWERS[top.startsWith("unsaved:") ? "unsaved" : top][which](w);
  await w.step();
}

const escape = (w: World) => answerTop(w, 0);
const confirm = (w: World) => answerTop(w, 1);

const best = (request: FitRequest): [number, number] => {
  const c = request.proposal.candidates[request.proposal.best ?? 0];
  return [c.measures, c.tempo_tenths];
};

/** What a click on the window can reach: nothing under a dialog, which covers the window. */
const clickable = (w: World) => !w.ended && dialogsUp(w.state()).length === 0;
const hasScene = (w: World) => w.state().scene.rows.length > 0;
/** The scene shown now: a request for one is not the same as a request for another. */
const mark = (w: World) => `${w.state().scene.openCount}/${w.state().scene.opensStarted}`;

type Act = fc.AsyncCommand<World, World>;

/** One step of a run: a user action or a reply, with when it may happen. */
function act(name: string, when: (w: World) => boolean, run: (w: World) => Promise<void> | void): Act {
  return {
    check: (w) => !w.ended && when(w as World),
    run: async (w) => {
      w.log.push(name);
      w.look();
      await run(w);
      await w.step();
    },
    toString: () => name,
  };
}

const toolbarOpen = () => act("toolbar Open", clickable, (w) => void w.on.open());
const systemOpen = () => act("system open", (w) => !w.ended, (w) => void requestSystemOpen(w.h.ctx, OTHER));
const connect = () => act("Connect", (w) => clickable(w) && !w.state().connection.finding, (w) => void w.on.connect());
const disconnect = () => act("Disconnect", (w) => clickable(w) && w.state().connection.volume !== null, (w) => void w.on.disconnect());
const write = () =>
  act(
    "Write to pedal",
    // The button is off while the pedal is looked for or a plan runs.
    (w) => clickable(w) && hasScene(w) && !w.state().connection.finding && !w.state().pedal.planning,
    (w) => {
      const s = w.state();
      if (s.connection.volume && !writeUnderWay(s.pedal)) w.expect("write", s.connection.volume);
      w.on.write();
    },
  );
const save = () =>
  act("Save", (w) => clickable(w) && hasScene(w), (w) => {
    if (!saving(w.state().save)) w.expect("save", mark(w));
    w.on.save();
  });
/** A file dropped on a row: a new one, or one of two the user drops again and again. */
const drop = (index: number, file: "new" | "a33" | "b20" = "new") =>
  act(`drop ${file === "new" ? "a new WAV" : `${file}.wav`} on memory ${index}`, (w) => !w.ended && hasScene(w), (w) => {
    const path = file === "new" ? `/x/drop-${++w.imports}.wav` : `/x/${file}.wav`;
    // Held or not, a dropped file is imported in its turn, or refused with a reason.
    w.expect("import", `${index}:${path}`);
    void runImport(w.h.ctx, index, path);
  });
const importButton = (index: number) =>
  act(`Import WAV into memory ${index}`, (w) => clickable(w) && hasScene(w), (w) => {
    if (!sceneHeld(w.state())) w.expect("import", `${index}:picked:${mark(w)}`);
    void runImport(w.h.ctx, index);
  });
type FitAnswer = "fit" | "leave" | "leave, remembered" | "fit, remembered";
const fitAnswer = (answer: FitAnswer) =>
  act(`fit question: ${answer}`, (w) => !w.ended && w.state().audio.fitRequest !== null, (w) => {
    const remember = answer.endsWith("remembered");
    if (answer.startsWith("fit")) void answerFit(w.h.ctx, ...best(w.state().audio.fitRequest!), remember);
    else leaveFit(w.h.ctx, remember);
  });
// The panel's field and an open list's pick reach the edit functions whatever covers them.
const panelEdit = () => act("panel edit", (w) => !w.ended && hasScene(w), (w) => void editMemoryField(w.h.ctx, 2, "TRACK1", "PlyLvl", "90"));
const listPick = () => act("list pick", (w) => !w.ended && hasScene(w), (w) => void editMemoryField(w.h.ctx, 2, "MASTER", "DubMode", "REPLACE"));
const systemPick = () => act("system list pick", (w) => !w.ended && hasScene(w), (w) => void editSystemField(w.h.ctx, "SETUP", "Mode", "1"));
const undo = () => act("Undo", clickable, (w) => void w.on.undo());
const redo = () => act("Redo", clickable, (w) => void w.on.redo());
// The keys reach the window whatever is on screen.
const undoKey = (shift: boolean, when: (w: World) => boolean = () => true) =>
  act(shift ? "Control+Shift+Z" : "Control+Z", (w) => !w.ended && when(w), (w) =>
    w.on.keyDown(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, shiftKey: shift })),
  );
const batch = () => act("Apply value", (w) => clickable(w) && hasScene(w), (w) => w.on.applyValue());
const settings = () => act("Settings", (w) => !w.ended, (w) => w.on.openSettings());
/** A save or a write is under way, from its click to its end. */
const busy = (w: World) => saving(w.state().save) || writeUnderWay(w.state().pedal);
/** A save or a write copies, or a save's failure shows. */
const copying = (w: World) => w.state().save.saveProgress !== null || w.state().pedal.writing;
/** The scene is held: a dialog is up, or a save or a write is under way. */
const holding = (w: World) => dialogsUp(w.state()).length > 0 || saveOrWriteUnderWay(w.state());
const quit = (when: (w: World) => boolean = () => true) =>
  act("quit", (w) => !w.ended && when(w), async (w) => {
    const s = w.state();
    // A quit waits for a save or a write under way or asked for before it: when that fails, or is
    // refused, the program stays with the failure.
    w.quitRefused = false;
    w.quitAsked = false;
    w.quitPending = !s.window.askQuit;
    void requestQuit(w.h.ctx);
    await w.step();
    // During the copy to the pedal it is refused at once, and the writing dialog says why.
    if (s.pedal.writing) {
      if (w.state().pedal.quitHeld !== "write") w.faults.push("a quit during the copy to the pedal was not refused with its reason");
      w.quitPending = false;
    }
  });
const esc = () => act("Escape", (w) => !w.ended && dialogsUp(w.state()).length > 0, escape);
const ok = () => act("confirm the dialog", (w) => !w.ended && dialogsUp(w.state()).length > 0, confirm);
const reply = (which: number, failing: boolean) =>
  ({
    check: (w: Readonly<World>) => !w.ended && w.h.fake.waiting().length > 0,
    run: (w: World) => w.reply(which, failing),
    toString: () => `reply #${which}${failing ? " failing" : ""}`,
  }) satisfies Act;

const actions = [
  ...[toolbarOpen, systemOpen, connect, disconnect, write, save, undo, redo, panelEdit, listPick, systemPick, batch, settings, esc, ok, quit].map(
    (make) => fc.constant(make()),
  ),
  fc.boolean().map((shift) => undoKey(shift)),
  // Weighed up: a save and a write, and a quit and the undo keys while they hold the scene, so that
  // runs reach the quit at each step of a save and a write, and the undo under each hold (a quit at
  // a quiet moment usually ends the program, and the run with it).
  ...[write, save, ok, ok].map((make) => fc.constant(make())),
  ...[busy, busy, copying, copying].map((when) => fc.constant(quit(when))),
  ...[holding, holding].map((when) => fc.boolean().map((shift) => undoKey(shift, when))),
  fc.integer({ min: 1, max: 3 }).map((index) => drop(index)),
  // The same file again on the same row, another between or not.
  fc.tuple(fc.constantFrom(1, 2), fc.constantFrom<"a33" | "b20">("a33", "b20")).map(([index, file]) => drop(index, file)),
  fc.integer({ min: 1, max: 3 }).map(importButton),
  fc.constantFrom<FitAnswer>("fit", "leave", "leave, remembered", "fit, remembered").map(fitAnswer),
];
// Replies come about as often as actions, so runs go deep into the flows as well as wide; one in
// four fails where the command may.
const replies = fc.tuple(fc.nat({ max: 7 }), fc.nat({ max: 3 })).map(([which, failing]) => reply(which, failing === 0));

/** A field edited and every reply of it handed back: the scene has unsaved changes. */
const edited = () => [panelEdit(), reply(0, false), reply(0, false), reply(0, false), reply(0, false)];

/**
 * The steps played in order; `skipped` names the user's actions whose precondition did not hold
 * (a spare reply, with nothing left to answer, is no step of the scenario).
 */
async function play(steps: Iterable<Act>): Promise<{ w: World; skipped: string[] }> {
  const w = new World();
  const skipped: string[] = [];
  for (const step of steps) {
    if (step.check(w)) await step.run(w, w);
    else if (!String(step).startsWith("reply")) skipped.push(String(step));
  }
  await w.drain();
  return { w, skipped };
}

const RUNS = Number(process.env.VANDRELICO_MODEL_RUNS ?? 40);
const SEED = Number(process.env.VANDRELICO_MODEL_SEED ?? (Date.now() ^ (Math.random() * 0x7fffffff)) | 0);

describe("the window's flows, by model", () => {
  // The failures played are logged as the window logs them; the runs check what they lead to.
  beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

  it(`keep one dialog, never stick, store what was shown and run every action once, in order (seed ${SEED}, ${RUNS} runs)`, async () => {
    console.info(`model runs: seed ${SEED}, ${RUNS} runs (VANDRELICO_MODEL_SEED, VANDRELICO_MODEL_RUNS)`);
    await fc.assert(
      fc.asyncProperty(fc.commands([...actions, ...Array.from({ length: 8 }, () => replies)], { maxCommands: 40, size: "max" }), async (commands) => {
        const w = new World();
        await fc.asyncModelRun(() => ({ model: w, real: w }), commands);
        await w.drain();
        expect(w.faults, w.log.join("\n")).toEqual([]);
      }),
      { seed: SEED, numRuns: RUNS, endOnFailure: true },
    );
  }, 120_000);

  // Each seen in the window once: the steps that showed it, replayed.
  const named: [string, Act[]][] = [
    [
      "Write clicked while the toolbar's Open runs: the plan must not outlive the pedal the open forgets",
      [toolbarOpen(), reply(0, false), write(), reply(0, false), reply(0, false), reply(0, false), reply(0, false), reply(0, false)],
    ],
    [
      "Write clicked while a disconnect runs: the plan must not outlive the pedal",
      [disconnect(), write(), reply(0, false), reply(0, false), reply(0, false), reply(0, false), reply(0, false)],
    ],
    [
      "Save clicked while a dropped file imports: its fit question never lands on the save question, and fitting changes nothing saved",
      [drop(2), save(), reply(0, false), reply(0, false), reply(0, false), reply(0, false), fitAnswer("fit"), ...Array.from({ length: 5 }, () => reply(0, false)), ok(), reply(0, false), reply(0, false)],
    ],
    [
      "Write clicked while a dropped file imports: the fit question waits, and the pedal gets what the dialog described",
      [drop(2), write(), reply(0, false), reply(0, false), reply(0, false), reply(0, false), ok(), reply(0, false), reply(0, false), ok(), reply(0, false)],
    ],
    [
      "a file dropped during a save's plan waits its turn, then goes into its row",
      [save(), reply(0, false), drop(2), reply(0, false), ok(), reply(0, false)],
    ],
    [
      "a file dropped under the question of an open from the system waits; Cancel, and it goes into its row",
      [...edited(), systemOpen(), drop(2), esc()],
    ],
    [
      "a file dropped under the question of an open from the system waits; Discard, and it is refused with its reason",
      [...edited(), systemOpen(), drop(2), ok()],
    ],
    [
      "a file dropped on a row, another, then the first again, twice, during a save's plan: each goes in, in the order dropped",
      [save(), reply(0, false), drop(2, "a33"), drop(2, "b20"), drop(2, "a33"), drop(2, "a33"), reply(0, false), ok(), reply(0, false)],
    ],
    [
      "Open, then Save, Connect and Write while it runs: the save's refusal stays while the write plans",
      [toolbarOpen(), save(), connect(), write(), ...Array.from({ length: 14 }, () => reply(0, false))],
    ],
    [
      "Open, then Write and a drop while it runs: both refusals show",
      [toolbarOpen(), write(), drop(2), ...Array.from({ length: 5 }, () => reply(0, false))],
    ],
    [
      "Open, then Save and a drop while it runs: both refusals show",
      [toolbarOpen(), save(), drop(2), ...Array.from({ length: 5 }, () => reply(0, false))],
    ],
    [
      "Open, then Save, Connect and Disconnect while it runs: the save's refusal stays through the disconnect",
      [toolbarOpen(), save(), connect(), disconnect(), ...Array.from({ length: 14 }, () => reply(0, false))],
    ],
    [
      "Open, then a drop, an edit and Undo while it runs: the drop's refusal stays through the undo",
      // The edit answered last: the open ends and the drop is refused while the undo waits for it.
      [toolbarOpen(), drop(2), panelEdit(), undo(), reply(0, false), ...Array.from({ length: 8 }, () => reply(1, false)), ...Array.from({ length: 8 }, () => reply(0, false))],
    ],
    [
      "a list picked during a save's plan: the pick is refused, the package holds what the question described",
      [save(), reply(0, false), listPick(), systemPick(), panelEdit(), reply(0, false), ok(), reply(0, false)],
    ],
    [
      "a list picked during a write's plan: the pick is refused, the pedal gets what the dialog described",
      [write(), listPick(), systemPick(), reply(0, false), ok(), reply(0, false)],
    ],
  ];
  it.each(named)("%s", async (name, steps) => {
    const { w, skipped } = await play(steps);
    expect(w.faults, w.log.join("\n")).toEqual([]);
    // Every step reached the point it was written for.
    expect(skipped, w.log.join("\n")).toEqual([]);
    // What the journey ends with reached the disk.
    if (name.startsWith("Save clicked")) expect(w.disk.package).toBe(w.content);
    if (name.startsWith("Write clicked while a dropped")) expect(w.disk.pedal).toBe(w.content);
    if (name.includes("then the first again")) {
      const files = ["a33", "b20", "a33", "a33"];
      expect(w.h.fake.callsOf("importAudioToMemory").map((c) => c.args)).toEqual(files.map((f) => [2, `/x/${f}.wav`]));
    } else if (name.includes("refusal stays through")) {
      const key = name.includes("save's refusal") ? "toolbar.saveStopped" : "audio.importStopped";
      expect(w.state().window.errors).toEqual([{ kind: "text", key }]);
      expect(w.h.fake.callsOf(name.includes("Undo") ? "undo" : "disconnectPedal")).toHaveLength(1);
    } else if (name.includes("refusal stays while the write plans")) {
      expect(w.h.fake.callsOf("pendingWrite")).toHaveLength(1);
      expect(w.state().window.errors).toEqual([{ kind: "text", key: "toolbar.saveStopped" }]);
    } else if (name.includes("both refusals")) {
      const first = name.includes("Write") ? "pedal.writeStoppedForgotten" : "toolbar.saveStopped";
      expect(w.state().window.errors).toEqual([first, "audio.importStopped"].map((key) => ({ kind: "text", key })));
    } else if (name.startsWith("a file dropped")) {
      const imported = w.h.fake.callsOf("importAudioToMemory").map((c) => c.args);
      expect(imported).toEqual(name.includes("refused") ? [] : [[2, "/x/drop-1.wav"]]);
      if (name.includes("refused")) expect(w.state().window.errors).toEqual([{ kind: "text", key: "audio.importStopped" }]);
    }
  });

  // A quit at every step of a save and of a write, with the scene saved (nothing to ask) or not.
  const ok1 = reply(0, false);
  const failing = reply(0, true);
  const quitAt: [string, "ends" | "asks" | "stays", Act[]][] = [
    ["a save's destination", "ends", [save(), quit(), ok1, ok1, ok(), ok1]],
    ["a save's plan", "ends", [save(), ok1, quit(), ok1, ok(), ok1]],
    ["a save's question", "ends", [save(), ok1, ok1, quit(), ok(), ok1]],
    ["a save's question, then Cancel", "ends", [save(), ok1, ok1, quit(), esc()]],
    ["a save's question, then Cancel, with unsaved changes", "asks", [...edited(), save(), ok1, ok1, quit(), esc()]],
    ["a save's copy", "ends", [save(), ok1, ok1, ok(), quit(), ok1]],
    ["a save's copy, with unsaved changes", "ends", [...edited(), save(), ok1, ok1, ok(), quit(), ok1]],
    ["a save's plan that fails", "stays", [save(), ok1, quit(), failing]],
    ["a save's plan that fails, with unsaved changes", "stays", [...edited(), save(), ok1, quit(), failing]],
    ["a save's copy that fails", "stays", [save(), ok1, ok1, ok(), quit(), failing]],
    ["a save's copy that fails, with unsaved changes", "stays", [...edited(), save(), ok1, ok1, ok(), quit(), failing]],
    ["a write's plan, with unsaved changes", "ends", [...edited(), write(), quit(), ok1, ok(), ok1]],
    ["a write's dialog, with unsaved changes", "ends", [...edited(), write(), ok1, quit(), ok(), ok1]],
    ["a write's copy", "stays", [write(), ok1, ok(), quit(), ok1]],
    ["a write's copy, with unsaved changes", "stays", [...edited(), write(), ok1, ok(), quit(), ok1]],
    ["a write's plan that fails, with unsaved changes", "stays", [...edited(), write(), quit(), failing]],
    ["a write's dialog, then a copy that fails, with unsaved changes", "stays", [...edited(), write(), ok1, quit(), ok(), failing]],
    ["a write's plan, then a copy that fails, with unsaved changes", "stays", [...edited(), write(), quit(), ok1, ok(), failing]],
    // An import makes changes: the quit that waited for it asks.
    ["a dropped file's import", "asks", [drop(2), quit(), ok1]],
    ["a dropped file waiting under the settings", "asks", [settings(), drop(2), quit(), esc()]],
    ["a dropped file waiting for a save's plan, then Cancel at its question", "asks", [save(), ok1, drop(2), quit(), ok1, esc()]],
    ["a dropped file waiting for a save's plan, then Save", "asks", [save(), ok1, drop(2), quit(), ok1, ok(), ok1]],
    ["a dropped file's import that fails", "stays", [drop(2), quit(), failing]],
    ["a dropped file waiting under the settings, whose import then fails", "stays", [settings(), drop(2), quit(), esc(), failing]],
    // The quit's turn comes with a file dropped after it still waiting: it goes behind it, and the
    // file, asked for on the scene the open replaced, is refused: the window stays with the reason.
    ["an open from the system waiting under the settings, a file dropped after the quit", "stays", [settings(), systemOpen(), quit(), drop(2), esc()]],
  ];

  it.each(quitAt)("a quit during %s: the program %s", async (_, end, steps) => {
    const { w, skipped } = await play(steps);
    expect(w.faults, w.log.join("\n")).toEqual([]);
    expect(skipped, w.log.join("\n")).toEqual([]);
    expect({ ended: w.ended, asked: w.quitAsked }).toEqual({ ended: end === "ends", asked: end === "asks" });
    // A save confirmed and then quit holds what was shown.
    const confirmed = steps.some((step) => String(step) === "Save") && steps.some((step) => String(step) === String(ok()));
    if (end === "ends" && confirmed) expect(w.disk.package).toBe(w.content);
    // A failed import that waited says which file and which memory.
    if (_.includes("whose import then fails")) {
      expect(w.state().window.errors).toMatchObject([{ kind: "failure", within: { key: "audio.importFailed", values: { file: "drop-1.wav", memory: 2 } } }]);
    }
  });

  // Undo and redo, by button where one can be reached and by key, under every hold of the scene.
  const held = act("the scene is held", () => true, (w) => {
    if (!sceneHeld(w.state())) w.faults.push("the scene is not held");
  });
  const keys = [undoKey(false), undoKey(true)];
  const buttonsAndKeys = [undo(), redo(), ...keys];
  const holds: [string, Act[]][] = [
    ["a save's destination", [save(), held, ...buttonsAndKeys]],
    ["a save's plan", [save(), ok1, held, ...buttonsAndKeys]],
    ["a save's question", [save(), ok1, ok1, held, ...keys]],
    ["a save's copy", [save(), ok1, ok1, ok(), held, ...keys]],
    ["a save's failure", [save(), ok1, ok1, ok(), failing, held, ...keys]],
    ["a write's plan", [write(), held, ...buttonsAndKeys]],
    ["a write's dialog", [write(), ok1, held, ...keys]],
    ["a write's copy", [write(), ok1, ok(), held, ...keys]],
    ["the quit question", [quit(), held, ...keys]],
    ["the question of an open from the system", [systemOpen(), held, ...keys]],
    ["the batch dialog", [batch(), held, ...keys]],
    ["the settings", [settings(), held, ...keys]],
    ["the fit question", [drop(1), ...Array.from({ length: 6 }, () => ok1), held, ...keys]],
  ];

  it.each(holds)("no undo or redo reaches the scene during %s", async (_, steps) => {
    // Changes made and their edit state loaded first: there is something to undo.
    const { w, skipped } = await play([...edited(), ...edited(), undo(), ok1, ok1, ok1, ok1, ...steps]);
    expect(w.faults, w.log.join("\n")).toEqual([]);
    expect(skipped, w.log.join("\n")).toEqual([]);
    expect(w.h.fake.callsOf("undo")).toHaveLength(1);
    expect(w.h.fake.callsOf("redo")).toHaveLength(0);
  });

  it.each([
    ["an open from the toolbar forgot the pedal", toolbarOpen(), "pedal.writeStoppedForgotten"],
    ["a disconnect let the pedal go", disconnect(), "pedal.writeStopped"],
  ] as const)("a write that waited while %s is refused with that reason", async (_, first, key) => {
    const { w } = await play([first, write(), ok1]);
    expect(w.faults).toEqual([]);
    expect(w.state().window.errors).toEqual([{ kind: "text", key }]);
    expect(w.h.fake.callsOf("pendingWrite")).toEqual([]);
  });
});
