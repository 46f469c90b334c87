// The command client the flows run over: every back-end command and the shell's dialogs. Flows
// take it as an argument so tests can hand them a fake whose replies arrive in any order.
import * as commands from "@/lib/api/commands";
import { onSaveProgress } from "@/lib/api/events";
import {
  heldScene,
  pickExportFolder,
  pickPackageDestination,
  pickPedalFolder,
  pickSceneToOpen,
  pickWav,
} from "@/lib/api/shell";

export const client = {
  ...commands,
  heldScene,
  pickSceneToOpen,
  pickPedalFolder,
  pickWav,
  pickExportFolder,
  pickPackageDestination,
  /** The progress of the running save; a flow subscribes for one save only. */
  onSaveProgress,
};

export type Client = typeof client;
