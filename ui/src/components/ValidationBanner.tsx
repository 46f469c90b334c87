import { useTranslation } from "react-i18next";
import type { ValidationReport } from "@/lib/api/types";
import { NoticeBox } from "./ui/notice-box";

export function ValidationBanner({ report }: { report: ValidationReport }) {
  const { t } = useTranslation();
  const issues = Object.keys(report.issues).length;
  const orphans = report.orphans.length;
  if (issues === 0 && orphans === 0) return null;
  return (
    <NoticeBox disposicion="banner" role="status" variante={issues > 0 ? "warning" : "info"}>
      {issues > 0 && <p>{t("audioIssue.summary", { count: issues })}</p>}
      {orphans > 0 && (
        <p className={issues > 0 ? "text-muted-foreground" : undefined}>{t("audioIssue.orphans", { count: orphans })}</p>
      )}
    </NoticeBox>
  );
}
