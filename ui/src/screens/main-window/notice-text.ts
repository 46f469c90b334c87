// A banner's value as one sentence in the current language, made when drawn.
import { failureSentence, rejectText, type HasText, type Translate } from "@/lib/api/failures";
import type { Notice } from "@/flows/window/reducer";

export function noticeText(notice: Notice, t: Translate, hasText: HasText): string {
  switch (notice.kind) {
    case "failure": {
      const reason = failureSentence(notice.failure, t, hasText);
      return notice.within ? t(notice.within.key, { ...notice.within.values, reason }) : reason;
    }
    case "text":
      return t(notice.key, notice.values);
    case "reject":
      return notice.reason ? rejectText(notice.reason, t) : t("pedal.rejectNotAFolder");
  }
}
