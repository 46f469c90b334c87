// A flow context over the real reducers, with a client the test answers call by call.
import { appReducer, initialState, type AppAction, type AppState } from "@/app/state";
import type { Client } from "@/flows/client";
import { requestCounter, type FlowContext } from "@/flows/context";
import { deferredClient } from "./deferred-client";

export function flowHarness(prepare: (s: AppState) => AppState = (s) => s) {
  const { client, answer, waiting } = deferredClient<Client>();
  let state = prepare(initialState);
  const actions: AppAction[] = [];
  const ctx: FlowContext = {
    client,
    dispatch: (a) => {
      actions.push(a);
      state = appReducer(state, a);
    },
    getState: () => state,
    nextRequest: requestCounter(),
    pendingEdits: new Set(),
  };
  return { ctx, answer, waiting, actions, state: () => state };
}
