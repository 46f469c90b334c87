import { useCallback, useReducer, useRef } from "react";
import { appReducer, initialState, type AppAction, type AppState } from "./state";

const replace = (_: AppState, next: AppState) => next;

/**
 * The window's state. Actions are reduced at once, so a flow that dispatches and then reads the
 * state sees its own action; React redraws from the same value.
 */
export function useAppState(initial: AppState = initialState) {
  const current = useRef(initial);
  const [state, redraw] = useReducer(replace, initial);
  const dispatch = useCallback((action: AppAction) => {
    const next = appReducer(current.current, action);
    if (next === current.current) return;
    current.current = next;
    redraw(next);
  }, []);
  const getState = useCallback(() => current.current, []);
  return { state, dispatch, getState };
}
