import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { MemoryRow } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";
import { MiniWave } from "./MiniWave";

function Dot({ color }: { color: string }) {
  return <span aria-hidden="true" className={mergeClasses("size-2 shrink-0 rounded-full", color)} />;
}

const CELL = "flex items-center gap-2 overflow-hidden whitespace-nowrap text-xs text-muted-foreground";

/** The audio column of one row: an audio problem first, then a needed review, then loop or empty. */
export const AudioCell = memo(function AudioCell({ fila }: { fila: MemoryRow }) {
  const { t } = useTranslation();
  const issue = fila.audio_issue;
  if (issue) {
    const detail = t(`audioIssue.${issue.kind}Detail`, {
      index: fila.index,
      candidates: issue.kind === "ambiguous" ? issue.candidates : 0,
    });
    return (
      <div className={CELL} title={detail} data-audio-issue={issue.kind}>
        <Dot color="bg-status-warn" />
        <span className="truncate">{t(`audioIssue.${issue.kind}`)}</span>
      </div>
    );
  }
  if (fila.needs_review) {
    return (
      <div className={CELL} title={t("memory.needsReviewDetail")} data-por-revisar="true">
        <Dot color="bg-status-warn" />
        <MiniWave color="text-status-warn" />
        <span className="truncate">{t("memory.needsReview")}</span>
      </div>
    );
  }
  return (
    <div className={CELL}>
      <Dot color={fila.has_audio ? "bg-status-loop" : "bg-status-empty"} />
      {fila.has_audio && <MiniWave color="text-status-loop" />}
      <span className="truncate">{t(fila.has_audio ? "memory.withLoop" : "memory.empty")}</span>
    </div>
  );
});
