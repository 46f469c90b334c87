import { Download, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { NoticeBox } from "@/components/ui/notice-box";
import type { MemoryRow, SilenceReport } from "@/lib/api/types";
import { AudioPlayer } from "./AudioPlayer";
import { SilenceNotice } from "./SilenceNotice";

export interface AudioSectionProps {
  row: MemoryRow;
  onImport: (index: number) => void;
  onExport: (index: number) => void;
  exportadoEn: string | null;
  silencio: SilenceReport | null;
  versionAudio: number;
}

/** A memory's loop in the detail panel: its player, import or replace, export and the notices. */
export function AudioSection({ row, onImport, onExport, exportadoEn, silencio, versionAudio }: AudioSectionProps) {
  const { t } = useTranslation();
  const hasAudio = row.has_audio;
  return (
    <section aria-label={t("audio.title")} data-audio-panel="true" className="flex flex-col gap-3">
      <h3 className="sr-only">{t("audio.title")}</h3>
      <p className="sr-only" data-audio-estado={hasAudio ? "con-loop" : "vacia"}>
        {hasAudio ? t("audio.present") : t("audio.empty")}
      </p>
      {hasAudio && <AudioPlayer index={row.index} porRevisar={row.needs_review} versionAudio={versionAudio} />}
      <div className="flex flex-wrap gap-2">
        <Button variant="capsule" size="sm" data-importar="true" onClick={() => onImport(row.index)}>
          <Download aria-hidden="true" />
          {hasAudio ? t("audio.replace") : t("audio.import")}
        </Button>
        {hasAudio && (
          <Button variant="capsule" size="sm" data-exportar="true" onClick={() => onExport(row.index)}>
            <Upload aria-hidden="true" />
            {t("audio.export")}
          </Button>
        )}
      </div>
      {hasAudio && <p className="text-xs text-muted-foreground">{t("audio.exportHint")}</p>}
      {silencio && <SilenceNotice silence={silencio} />}
      {exportadoEn && (
        <NoticeBox variante="success" role="status" data-exportado="true">
          {t("audio.exported", { path: exportadoEn })}
        </NoticeBox>
      )}
    </section>
  );
}
