import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { NoticeBox } from "@/components/ui/notice-box";
import type { DeviceProfile, MemoryDetail, MemoryRow, SilenceReport } from "@/lib/api/types";
import { inertWhen } from "@/lib/utils";
import { nameSectionOf, valueMap } from "./display";
import type { OnEdit } from "./edit";
import { MemoryNameField } from "./MemoryNameField";
import { CommitRegistryProvider, useCommitRegistry, type ImperativeCommit } from "./pending";
import { PanelSectionGroup } from "./SectionGroup";

/** What the audio section of the panel receives. */
export interface AudioSectionSlotProps {
  row: MemoryRow;
  onImport: (index: number) => void;
  onExport: (index: number) => void;
  exportadoEn: string | null;
  silencio: SilenceReport | null;
  versionAudio: number;
}

export interface MemoryDetailPanelProps {
  profile: DeviceProfile;
  detail: MemoryDetail;
  row: MemoryRow;
  onEdit: OnEdit;
  onClose: () => void;
  onImport: (index: number) => void;
  onExport: (index: number) => void;
  exportadoEn: string | null;
  silencio: SilenceReport | null;
  versionAudio: number;
  /** Draws the audio section between the name and the setting groups. */
  seccionAudio?: (props: AudioSectionSlotProps) => ReactNode;
}

export type MemoryDetailPanelHandle = ImperativeCommit;

/**
 * One memory beside the list: name, audio and every memory setting of the profile. It takes the
 * focus when it comes on screen; Escape (unless something in front took it) sends any typed value
 * and then closes the panel, or leaves it open when that value was refused, with the message shown.
 * The title, name and audio follow `row` at once; the settings stay those of `detail` until the
 * next memory's arrive, and cannot be edited meanwhile (an edit would reach the memory they belong to).
 */
export const MemoryDetailPanel = forwardRef<MemoryDetailPanelHandle, MemoryDetailPanelProps>(function MemoryDetailPanel(
  { profile, detail, row, onEdit, onClose, onImport, onExport, exportadoEn, silencio, versionAudio, seccionAudio },
  ref,
) {
  const { t } = useTranslation();
  const asideRef = useRef<HTMLElement>(null);
  const { registry, commitPending } = useCommitRegistry();
  useImperativeHandle(ref, () => ({ commitPending }), [commitPending]);

  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  // One close at a time, and none once the panel has gone (its commit may answer after that).
  const closing = useRef(false);
  const mounted = useRef(false);
  const requestClose = useCallback(() => {
    if (closing.current) return;
    closing.current = true;
    void commitPending().then((accepted) => {
      closing.current = false;
      if (accepted && mounted.current) onCloseRef.current();
    });
  }, [commitPending]);

  useEffect(() => {
    mounted.current = true;
    asideRef.current?.focus({ preventScroll: true });
    return () => {
      mounted.current = false;
    };
  }, []);

  // Bubbling listener on the document: dialogs, an open list and a help tooltip take Escape first.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      requestClose();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [requestClose]);

  const memorySections = useMemo(() => profile.sections.filter((s) => s.scope === "memory"), [profile]);
  const name = useMemo(() => nameSectionOf(profile.sections), [profile]);
  const valores = useMemo(() => valueMap(detail.fields), [detail]);
  const title = t("panel.title", { index: row.index });
  const waiting = detail.index !== row.index;

  return (
    <aside
      ref={asideRef}
      tabIndex={-1}
      aria-label={title}
      data-panel-detalle="true"
      aria-busy={waiting || undefined}
      className="flex w-panel-w shrink-0 flex-col self-stretch overflow-y-auto rounded-xl border bg-card outline-none"
    >
      <header className="sticky top-0 z-10 flex items-center justify-between gap-2 bg-card px-5 pb-2 pt-4">
        <h2 className="text-base font-semibold">{title}</h2>
        <Button variant="capsule" size="icon" className="size-8" aria-label={t("panel.close")} onClick={requestClose}>
          <X aria-hidden="true" />
        </Button>
      </header>
      <CommitRegistryProvider value={registry}>
        <div className="flex flex-col gap-6 px-4 py-6">
          {row.needs_review && (
            <NoticeBox variante="warning" role="alert" titulo={t("panel.tempoWarning")}>
              {t("panel.tempoWarningBody")}
            </NoticeBox>
          )}
          {/* Keyed by memory: typed text and error messages belong to the memory they were made on.
              The keys differ from the groups' own: siblings with one key are mixed up by React. */}
          {name && (
            <div className="contents" {...inertWhen(waiting)}>
              <MemoryNameField key={`nombre-${row.index}`} seccion={name.seccion.name} maximo={name.maximo} valor={row.name} onEdit={onEdit} />
            </div>
          )}
          {seccionAudio?.({ row, onImport, onExport, exportadoEn, silencio, versionAudio })}
          <div key={`campos-${detail.index}`} className="contents" {...inertWhen(waiting)}>
            {memorySections
              .filter((s) => s !== name?.seccion)
              .map((s) => (
                <PanelSectionGroup key={s.name} seccion={s} valores={valores} onEdit={onEdit} />
              ))}
          </div>
        </div>
      </CommitRegistryProvider>
    </aside>
  );
});
