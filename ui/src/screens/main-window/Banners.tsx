import { useTranslation } from "react-i18next";
import { ValidationBanner } from "@/components/ValidationBanner";
import { NoticeBox } from "@/components/ui/notice-box";
import type { Notice } from "@/flows/window/reducer";
import type { Translate } from "@/lib/api/failures";
import type { ValidationReport } from "@/lib/api/types";
import { noticeText } from "./notice-text";

export interface BannersProps {
  /** What failed or was refused, oldest first: each keeps its own strip until an action clears them. */
  errores: readonly Notice[];
  escritoEnPedal: Notice | null;
  avisoPedal: Notice | null;
  guardadoEn: string | null;
  /** The validation report of the open scene. */
  validacion: ValidationReport | null;
}

/** The strips between the header and the list, in their fixed order. */
export function Banners({ errores, escritoEnPedal, avisoPedal, guardadoEn, validacion }: BannersProps) {
  const { t, i18n } = useTranslation();
  const text = (n: Notice) => noticeText(n, t as Translate, (key) => i18n.exists(key));
  return (
    <>
      {errores.map((error, i) => (
        <NoticeBox key={i} disposicion="banner" variante="error" role="alert" data-error-banner="true">
          {text(error)}
        </NoticeBox>
      ))}
      {escritoEnPedal && (
        <NoticeBox disposicion="banner" variante="success" role="status" data-escrito-en-pedal="true">
          {text(escritoEnPedal)}
        </NoticeBox>
      )}
      {avisoPedal && (
        <NoticeBox disposicion="banner" variante="success" role="status" data-aviso-pedal="true">
          {text(avisoPedal)}
        </NoticeBox>
      )}
      {guardadoEn && (
        <NoticeBox disposicion="banner" variante="success" role="status" data-guardado="true">
          {t("toolbar.savedTo", { path: guardadoEn })}
        </NoticeBox>
      )}
      {validacion && <ValidationBanner report={validacion} />}
    </>
  );
}
