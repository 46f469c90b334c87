import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";

export interface SaveProgress {
  done: number;
  total: number;
}

export interface SaveProgressDialogProps {
  progreso: SaveProgress;
  /** The failure's text: shows the failure view. */
  fallo?: string | null;
  onCerrar: () => void;
  /** A quit waits for this save: say that the window closes when it ends. */
  cierrePendiente?: boolean;
}

/** The bar's width in whole percent, never above 100; 0 without a total. */
export function progressPercent({ done, total }: SaveProgress): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.round((done / total) * 100));
}

const ignore = () => {};

/** The audio copy of a save as it runs, and its failure when it stops. */
export function SaveProgressDialog({ progreso, fallo, onCerrar, cierrePendiente = false }: SaveProgressDialogProps) {
  const { t } = useTranslation();
  if (fallo != null) {
    return (
      <DialogFrame
        marca="guardando-escena-error"
        titulo={t("saveProgress.errorTitle")}
        cuerpo={fallo}
        confirmar={t("saveProgress.understood")}
        sinCancelar
        onConfirmar={onCerrar}
        onCancelar={onCerrar}
      />
    );
  }
  const title = t("saveProgress.title");
  const percent = progressPercent(progreso);
  return (
    // Nothing stops a copy half way: Escape does nothing here.
    <DialogFrame
      marca="guardando-escena"
      titulo={title}
      sinPie
      onCancelar={ignore}
      alerta={
        cierrePendiente && (
          <NoticeBox variante="info" role="status" data-cierre-pendiente="true">
            {t("quit.waitForSave")}
          </NoticeBox>
        )
      }
    >
      <div
        role="progressbar"
        aria-label={title}
        aria-valuemin={0}
        aria-valuemax={progreso.total}
        aria-valuenow={progreso.done}
        data-progreso-barra="true"
        className="h-2 w-full overflow-hidden rounded-full bg-muted"
      >
        <div
          data-progreso-relleno="true"
          className="h-full rounded-full bg-action transition-[width] duration-150 ease-out motion-reduce:transition-none"
          style={{ width: `${percent}%` }}
        />
      </div>
      <p aria-live="polite" data-progreso-texto="true" className="font-mono text-sm tabular-nums text-muted-foreground">
        {t("saveProgress.count", { n: progreso.done, count: progreso.total })}
      </p>
    </DialogFrame>
  );
}
