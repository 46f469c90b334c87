import { useTranslation } from "react-i18next";
import { NoticeBox } from "@/components/ui/notice-box";
import type { SilenceReport } from "@/lib/api/types";

const CASES = {
  ambos: "fit.silenceBoth",
  inicio: "fit.silenceLeading",
  final: "fit.silenceTrailing",
} as const;

/** Warns that the imported loop starts or ends in silence (nothing is trimmed). */
export function SilenceNotice({ silence }: { silence: SilenceReport }) {
  const { t } = useTranslation();
  if (!silence.leading && !silence.trailing) return null;
  const marker = silence.leading && silence.trailing ? "ambos" : silence.leading ? "inicio" : "final";
  return (
    <NoticeBox variante="warning" role="status" data-aviso-silencio={marker}>
      {t(CASES[marker])}
    </NoticeBox>
  );
}
