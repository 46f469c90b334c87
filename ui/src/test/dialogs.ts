// The modal dialogs the window draws from a state, by name: what the flow tests check "one at a
// time" against. Each condition is the one App draws its dialog under.
import type { AppState } from "@/app/state";
import { unsavedQuestion } from "@/flows/unsaved/question";

export function dialogsUp(s: AppState): string[] {
  const saveDialog = s.save.saveQuestion !== null || s.save.saveProgress !== null;
  const question = unsavedQuestion(s);
  const batch = s.batch.batchDialog !== null || s.batch.songToRename !== null;
  return [
    question && `unsaved:${question.kind}`,
    s.save.saveQuestion && "save question",
    s.save.saveProgress && "save progress",
    s.pedal.pendingWrite && s.connection.volume && !saveDialog && "write",
    s.pedal.writing && "writing",
    s.pedal.interruptedNotice && "last write",
    s.pedal.fileNotice && "file notice",
    batch && "batch",
    s.audio.fitRequest && "fit",
    s.window.settingsOpen && "settings",
  ].filter((d): d is string => Boolean(d));
}
