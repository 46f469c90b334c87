// The command client of the flow tests, and the flow harness over it. Every call waits until the
// test answers it, so replies can come in any order; `auto` answers some commands at once; the save
// progress subscription is handed out and counted.
import { appReducer, initialState, type AppAction, type AppState } from "@/app/state";
import type { Client } from "@/flows/client";
import { requestCounter, type FlowContext } from "@/flows/context";
import { openScene } from "@/flows/scene/flow";
import type { EditState, ProgresoDeGuardado } from "@/lib/api/types";
import { clean, profile, rows, summary } from "./fixtures";

export interface FakeCall {
  name: string;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (failure: unknown) => void;
  answered: boolean;
}

export type AutoAnswers = Partial<Record<keyof Client, (...args: never[]) => unknown>>;

export class FakeClient {
  /** Every call, answered or not, in the order made. */
  calls: FakeCall[] = [];
  progress: { handler: ((p: ProgresoDeGuardado) => void) | null; subscribed: number; ended: number } = {
    handler: null,
    subscribed: 0,
    ended: 0,
  };
  client: Client;

  constructor(public auto: AutoAnswers = {}) {
    this.client = new Proxy({} as Client, {
      get: (_target, name: string) => (name === "onSaveProgress" ? this.subscribe : this.command(name)),
    });
  }

  private subscribe = (handler: (p: ProgresoDeGuardado) => void) => {
    this.progress.handler = handler;
    this.progress.subscribed++;
    return () => {
      this.progress.ended++;
      if (this.progress.handler === handler) this.progress.handler = null;
    };
  };

  private command(name: string) {
    return (...args: unknown[]) => {
      const answer = this.auto[name as keyof Client] as ((...a: unknown[]) => unknown) | undefined;
      return new Promise((resolve, reject) => {
        const call: FakeCall = { name, args, resolve, reject, answered: false };
        this.calls.push(call);
        if (!answer) return;
        call.answered = true;
        try {
          resolve(answer(...args));
        } catch (failure) {
          reject(failure);
        }
      });
    };
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  callsOf(name: string): FakeCall[] {
    return this.calls.filter((c) => c.name === name);
  }

  /** The calls still waiting for an answer, of one command or of all. */
  waiting(name?: string): FakeCall[] {
    return this.calls.filter((c) => !c.answered && (name === undefined || c.name === name));
  }

  /** Hands the test the first waiting call of `name` to settle itself; fails when there is none. */
  take(name: string): FakeCall {
    const call = this.calls.find((c) => c.name === name && !c.answered);
    if (!call) throw new Error(`no waiting ${name} among ${JSON.stringify(this.waiting().map((c) => c.name))}`);
    call.answered = true;
    return call;
  }

  /** Answers the first waiting call of `name`, then lets the flows run on. */
  async answer(name: string, value: unknown = null): Promise<FakeCall> {
    await settle();
    const call = this.take(name);
    call.resolve(value);
    await settle();
    return call;
  }

  /** Rejects the first waiting call of `name` with `failure`, then lets the flows run on. */
  async refuse(name: string, failure: unknown): Promise<FakeCall> {
    await settle();
    const call = this.take(name);
    call.reject(failure);
    await settle();
    return call;
  }

  /** Answers one given call (for answering calls out of order). */
  async answerCall(call: FakeCall, value: unknown = null): Promise<void> {
    call.answered = true;
    call.resolve(value);
    await settle();
  }
}

/** A failure that an auto answer throws as the command's rejection. */
export function refusal(failure: unknown): never {
  throw failure;
}

/** Lets every promise chain that can move, move. */
export const settle = () => new Promise<void>((r) => setTimeout(r, 0));

/** Where a harness starts: the slices to change, or a change of the initial state. */
export type Start = { [K in keyof AppState]?: Partial<AppState[K]> } | ((s: AppState) => AppState);

/** The window's state after an open, without going through one (`start` changes it further). */
export function sceneShown(start: { [K in keyof AppState]?: Partial<AppState[K]> } = {}): Start {
  return {
    ...start,
    scene: { scene: summary(), openCount: 1, ...start.scene },
    edits: { editState: clean, ...start.edits },
  };
}

/** A flow context over the real reducers and a fake client, with the actions it received. */
export function flowHarness(start: Start = {}, fake = new FakeClient()) {
  let state =
    typeof start === "function"
      ? start(initialState)
      : (Object.fromEntries(
          Object.entries(initialState).map(([k, slice]) => [k, { ...slice, ...start[k as keyof AppState] }]),
        ) as unknown as AppState);
  const actions: AppAction[] = [];
  const ctx: FlowContext = {
    client: fake.client,
    dispatch: (a) => {
      actions.push(a);
      state = appReducer(state, a);
    },
    getState: () => state,
    nextRequest: requestCounter(),
    pendingEdits: new Set(),
  };
  return {
    fake,
    ctx,
    actions,
    /** The actions of every area but these. */
    actionsOutside: (...areas: string[]) => actions.filter((a) => !areas.includes(a.type.split("/")[0])),
    state: () => state,
    set: (change: (s: AppState) => AppState) => {
      state = change(state);
    },
    progress: fake.progress,
    take: (name: string) => fake.take(name),
    answer: (name: string, value?: unknown) => fake.answer(name, value),
    refuse: (name: string, failure: unknown) => fake.refuse(name, failure),
    waiting: (name?: string) => fake.waiting(name),
  };
}

export type FlowHarness = ReturnType<typeof flowHarness>;

/** Answers for the commands of an open, so a test starts from a scene on screen. */
export function openAnswers(n = 3, edit: EditState = clean): AutoAnswers {
  return {
    openScene: () => summary(),
    listMemories: () => rows(n),
    editState: () => edit,
    listSongs: () => [],
    getProfile: () => profile,
  };
}

/** A harness with a scene opened; afterwards every call waits for the test unless `keep` answers it. */
export async function withScene(keep: AutoAnswers = {}, edit: EditState = clean) {
  const fake = new FakeClient(openAnswers(3, edit));
  const harness = flowHarness({}, fake);
  await openScene(harness.ctx, "/pedal");
  fake.auto = keep;
  fake.calls = [];
  harness.actions.length = 0;
  return harness;
}
