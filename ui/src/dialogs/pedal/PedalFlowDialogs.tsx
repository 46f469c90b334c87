import { useFailureSentence } from "@/lib/api/failures";
import type { PedalState } from "@/flows/pedal/reducer";
import type { SaveState } from "@/flows/save/reducer";
import { SaveProgressDialog } from "../save/SaveProgressDialog";
import { SaveWithAudioDialog } from "../save/SaveWithAudioDialog";
import { LastWriteDialog } from "./LastWriteDialog";
import { PedalFileNoticeDialog } from "./PedalFileNoticeDialog";
import { WriteToPedalDialog } from "./WriteToPedalDialog";
import { WritingDialog } from "./WritingDialog";

export interface PedalFlowDialogsProps {
  save: SaveState;
  pedal: PedalState;
  /** The connected volume: the write dialog needs one. */
  volume: string | null;
  /** The save-with-audio question's answer: true for Save, false for Cancel. */
  onResponderAudio: (yes: boolean) => void;
  onCerrarProgreso: () => void;
  onGuardarPedal: () => void;
  onEscribir: () => void;
  onCancelarEscritura: () => void;
  onEntendidoUltimaEscritura: () => void;
  onCerrarUltimaEscritura: () => void;
  onCerrarAvisoArchivo: () => void;
}

/** The dialogs of the save and the pedal flows, drawn from their state. */
export function PedalFlowDialogs(props: PedalFlowDialogsProps) {
  const sentence = useFailureSentence();
  const { save, pedal } = props;
  const question = save.saveQuestion;
  const progress = save.saveProgress;
  // The write dialog steps aside while the backup asks or copies, and comes back with its plan.
  const showWrite = pedal.pendingWrite !== null && props.volume !== null && !question && !progress;
  return (
    <>
      {showWrite && (
        <WriteToPedalDialog
          pendiente={pedal.pendingWrite!}
          guardandoPedal={pedal.savingPedalScene}
          pedalGuardado={pedal.pedalSceneSaved}
          errorAlGuardarPedal={pedal.pedalSceneError == null ? null : sentence(pedal.pedalSceneError)}
          onGuardarPedal={props.onGuardarPedal}
          onConfirmar={props.onEscribir}
          onCancelar={props.onCancelarEscritura}
        />
      )}
      {pedal.writing && <WritingDialog cierreRetenido={pedal.quitHeld === "write"} />}
      {question && (
        <SaveWithAudioDialog plan={question.plan} onConfirmar={() => props.onResponderAudio(true)} onCancelar={() => props.onResponderAudio(false)} />
      )}
      {progress && (
        <SaveProgressDialog
          progreso={progress}
          fallo={progress.fallo === undefined ? undefined : sentence(progress.fallo)}
          cierrePendiente={pedal.quitHeld === "save"}
          onCerrar={props.onCerrarProgreso}
        />
      )}
      {pedal.interruptedNotice && (
        <LastWriteDialog
          aviso={pedal.interruptedNotice}
          onCerrar={props.onCerrarUltimaEscritura}
          onEntendido={props.onEntendidoUltimaEscritura}
        />
      )}
      {pedal.fileNotice && <PedalFileNoticeDialog aviso={pedal.fileNotice} onCerrar={props.onCerrarAvisoArchivo} />}
    </>
  );
}
