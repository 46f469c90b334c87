// A command client for flow tests: every call waits until the test answers it, so replies can
// arrive in any order. `auto` answers some commands at once.
import { appReducer, initialState, type AppAction, type AppState } from "@/app/state";
import type { Client } from "../client";
import { requestCounter, type FlowContext } from "../context";

export interface FakeCall {
  name: string;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (failure: unknown) => void;
  answered: boolean;
}

export type AutoAnswers = Partial<Record<keyof Client, (...args: never[]) => unknown>>;

export class FakeClient {
  calls: FakeCall[] = [];
  client: Client;

  constructor(public auto: AutoAnswers = {}) {
    this.client = new Proxy({} as Client, {
      get: (_target, name: string) =>
        (...args: unknown[]) => {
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
        },
    });
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  /** The first unanswered call of a command; fails the test when there is none. */
  pending(name: string): FakeCall {
    const call = this.calls.find((c) => c.name === name && !c.answered);
    if (!call) throw new Error(`no pending ${name} among ${JSON.stringify(this.names())}`);
    return call;
  }

  /** Answers the first unanswered call of `name`, then lets the flows run on. */
  async answer(name: string, value: unknown = null): Promise<FakeCall> {
    await settle();
    const call = this.pending(name);
    call.answered = true;
    call.resolve(value);
    await settle();
    return call;
  }

  /** Answers one given call (for answering calls out of order). */
  async answerCall(call: FakeCall, value: unknown = null): Promise<void> {
    call.answered = true;
    call.resolve(value);
    await settle();
  }

  callsOf(name: string): FakeCall[] {
    return this.calls.filter((c) => c.name === name);
  }

  async refuse(name: string, failure: unknown): Promise<FakeCall> {
    await settle();
    const call = this.pending(name);
    call.answered = true;
    call.reject(failure);
    await settle();
    return call;
  }
}

/** A failure that an auto answer throws as the command's rejection. */
export function refusal(failure: unknown): never {
  throw failure;
}

/** Lets every promise chain that can move, move. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/** A flow context over a plain state holder, with the actions it received. */
export function flowContext(fake: FakeClient, start: AppState = initialState) {
  let state = start;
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
  return { ctx, actions, state: () => state };
}
