import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";
import type { PedalFileNotice } from "@/lib/api/failures";

export interface PedalFileNoticeDialogProps {
  aviso: PedalFileNotice;
  onCerrar: () => void;
}

/** A pedal database file is missing or cannot be read: stop writing and ask for help. */
export function PedalFileNoticeDialog({ aviso, onCerrar }: PedalFileNoticeDialogProps) {
  const { t } = useTranslation();
  return (
    <DialogFrame
      marca="aviso-archivo-pedal"
      titulo={t(aviso.motivo === "missing" ? "pedal.fileNoticeMissingTitle" : "pedal.fileNoticeUnreadableTitle")}
      alerta={
        <>
          <NoticeBox variante="warning" data-aviso-archivo-pedal-alerta="true">
            {t("pedal.fileNoticeAlert")}
          </NoticeBox>
          <Details marca="data-detalles-archivo-pedal" titulo={t("pedal.interruptedDetails")}>
            <p className="whitespace-pre-wrap break-words font-mono text-xs text-muted-foreground">{aviso.detalle}</p>
          </Details>
        </>
      }
      confirmar={t("pedal.fileNoticeUnderstood")}
      sinCancelar
      onConfirmar={onCerrar}
      onCancelar={onCerrar}
    >
      <p data-aviso-archivo-pedal="true" data-motivo={aviso.motivo} className="text-sm text-foreground">
        {t("pedal.fileNoticeBody")}
      </p>
    </DialogFrame>
  );
}

/** A closed disclosure with its marker attribute. */
export function Details({ marca, titulo, children }: { marca: string; titulo: string; children: React.ReactNode }) {
  return (
    <details {...{ [marca]: "true" }} className="rounded-md border px-3 py-2 text-sm">
      <summary className="cursor-pointer select-none font-medium text-foreground">{titulo}</summary>
      <div className="mt-2 flex flex-col gap-2">{children}</div>
    </details>
  );
}
