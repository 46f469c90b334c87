// Typed text that has not been sent yet. An editor keeps its own text between the stored value and a
// commit; Escape on the panel and the undo/redo shortcuts must send that text first, as leaving the
// field would, so each editor registers its commit with the panel or view around it.
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef } from "react";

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

/** A refused value's failure, kept as it came and made text where it is drawn. */
export type Refusal = NonNullable<unknown>;

/** What a send answers: null (or nothing) when stored, else the refusal. */
export type SendResult = Refusal | null | undefined;

/**
 * One editor's text between the value it shows and a commit. The pending text is the text that
 * differs both from what the field holds (as far as the editor knows) and from what it sent last:
 * sending a text ends it, so a second commit with nothing typed since sends nothing, whether the
 * first is still on its way, was answered and not yet drawn, or was refused.
 */
export interface Draft {
  /** The owner's value in displayed form (the stored one). */
  shown: string;
  /** The input's text. */
  text: string;
  /** What the field holds as far as the editor knows: `shown`, or the text it last sent unless refused. */
  value: string;
  /** The last text sent since `shown` last changed. */
  sent: string | null;
}

export const draftOf = (shown: string): Draft => ({ shown, text: shown, value: shown, sent: null });

/** Another shown value replaces the text and whatever was sent before it. */
export const draftShowing = (d: Draft, shown: string): Draft => (d.shown === shown ? d : draftOf(shown));

export const draftTyped = (d: Draft, text: string): Draft => (d.text === text ? d : { ...d, text });

/** The text a commit sends now, or null when there is nothing new. */
export function pendingText(d: Draft): string | null {
  return d.text !== d.value && d.text !== d.sent ? d.text : null;
}

export const draftSent = (d: Draft, text: string): Draft => ({ ...d, value: text, sent: text });

/** A refused text stays in the input and is not sent again; the field still holds what it showed. */
export function draftRefused(d: Draft, text: string): Draft {
  return d.sent === text && d.value === text ? { ...d, value: d.shown } : d;
}

/**
 * The draft of an input that starts at `shown` and goes back to it whenever `shown` changes.
 * `commit` sends the pending text, if any; committing with nothing pending answers the send still
 * on its way (so the panel's Escape and the undo shortcut wait for its verdict), else true.
 */
export function useDraft(shown: string, send: (text: string) => Promise<SendResult>) {
  // Kept in a ref so that a commit reads the latest text and sends, whether or not it was drawn.
  const live = useRef<Draft>(draftOf(shown));
  live.current = draftShowing(live.current, shown);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const inFlight = useRef<Promise<boolean> | null>(null);
  const sendRef = useRef(send);
  sendRef.current = send;

  const commitPending = useCallback((): Promise<boolean> => {
    const text = pendingText(live.current);
    if (text === null) return inFlight.current ?? Promise.resolve(true);
    live.current = draftSent(live.current, text);
    const result = sendRef.current(text).then(
      (answer) => answer == null,
      () => false,
    );
    const settled = result.then((accepted) => {
      if (!accepted) live.current = draftRefused(live.current, text);
      if (inFlight.current === settled) inFlight.current = null;
      return accepted;
    });
    inFlight.current = settled;
    return settled;
  }, []);

  const registry = useContext(CommitRegistryContext);
  useEffect(() => registry?.register(commitPending), [registry, commitPending]);

  const setText = useCallback((next: string) => {
    live.current = draftTyped(live.current, next);
    redraw();
  }, []);
  const commit = useCallback(() => void commitPending(), [commitPending]);
  return { text: live.current.text, setText, commit };
}
