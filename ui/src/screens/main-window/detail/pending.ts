// Typed text that has not been sent yet. An editor keeps its own text between the stored value and a
// commit; Escape on the panel and the undo/redo shortcuts must send that text first, as leaving the
// field would, so each editor registers its commit with the panel or view around it.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";

/** Sends the editor's pending text; true when nothing was refused. */
export type Commit = () => Promise<boolean>;

interface CommitRegistry {
  register(commit: Commit): () => void;
}

const CommitRegistryContext = createContext<CommitRegistry | null>(null);
export const CommitRegistryProvider = CommitRegistryContext.Provider;

/** The registry for a panel or view, and the function that commits every registered editor. */
export function useCommitRegistry(): { registry: CommitRegistry; commitPending: Commit } {
  const commits = useRef(new Set<Commit>());
  const registry = useMemo<CommitRegistry>(
    () => ({
      register(commit) {
        commits.current.add(commit);
        return () => void commits.current.delete(commit);
      },
    }),
    [],
  );
  const commitPending = useCallback(async () => {
    const results = await Promise.all([...commits.current].map((commit) => commit()));
    return results.every(Boolean);
  }, []);
  return { registry, commitPending };
}

export interface ImperativeCommit {
  /** Sends what the user typed and has not sent yet; resolves false when a value was refused. */
  commitPending: Commit;
}

/** What a send answers: null when stored, else the refusal's message. */
export type SendResult = string | null;

/**
 * The text of an input that starts at `shown` and goes back to it whenever `shown` changes.
 * `commit` sends the text when it differs from `shown`; a send already on its way with the same
 * text is not repeated, and a text already refused is not sent again by `commitPending`.
 */
export function useDraft(shown: string, send: (text: string) => Promise<SendResult>) {
  const [draft, setDraft] = useState({ base: shown, text: shown });
  let text = draft.text;
  if (draft.base !== shown) {
    text = shown;
    setDraft({ base: shown, text: shown });
  }
  const live = useRef({
    text,
    shown,
    refused: null as string | null,
    inFlight: null as { text: string; result: Promise<boolean> } | null,
  });
  if (live.current.shown !== shown) live.current.refused = null;
  live.current.text = text;
  live.current.shown = shown;
  const sendRef = useRef(send);
  sendRef.current = send;

  const commitWith = useCallback((skipRefused: boolean): Promise<boolean> => {
    const s = live.current;
    if (s.text === s.shown) return Promise.resolve(true);
    if (s.inFlight && s.inFlight.text === s.text) return s.inFlight.result;
    if (skipRefused && s.refused === s.text) return Promise.resolve(true);
    const sent = s.text;
    const result = sendRef.current(sent).then(
      (answer) => {
        if (typeof answer !== "string") return true;
        if (live.current.text === sent) live.current.refused = sent;
        return false;
      },
      () => false,
    );
    const entry = { text: sent, result };
    s.inFlight = entry;
    void result.then(() => {
      if (live.current.inFlight === entry) live.current.inFlight = null;
    });
    return result;
  }, []);

  const registry = useContext(CommitRegistryContext);
  useEffect(() => registry?.register(() => commitWith(true)), [registry, commitWith]);

  const setText = useCallback((next: string) => {
    live.current.text = next;
    live.current.refused = null;
    setDraft((d) => ({ ...d, text: next }));
  }, []);
  const commit = useCallback(() => void commitWith(false), [commitWith]);
  return { text, setText, commit };
}
