import { useTranslation } from "react-i18next";
import type { SongView } from "@/lib/api/types";
import { NameDialog } from "./NameDialog";
import { padMemory } from "./batch-rules";

export interface GroupSongDialogProps {
  primera: number;
  ultima: number;
  /** The songs the range overlaps, once the back end reported them; null in the plain step. */
  conflicto: readonly SongView[] | null;
  onAgrupar: (name: string, confirm: boolean) => void;
  onCancelar: () => void;
  error?: string | null;
}

export function GroupSongDialog({ primera, ultima, conflicto, onAgrupar, onCancelar, error }: GroupSongDialogProps) {
  const { t } = useTranslation();
  const count = ultima - primera + 1;
  const conflict = conflicto !== null;
  const summary = t("song.groupSummary", { count, first: padMemory(primera), last: padMemory(ultima) });
  return (
    <NameDialog
      marca="agrupar"
      ancho={conflict ? "md" : "sm"}
      titulo={t("song.groupTitle")}
      cuerpo={() => summary}
      consecuencia={
        conflicto ? t("song.conflict", { count: conflicto.length, names: conflicto.map((s) => s.name).join(", ") }) : undefined
      }
      confirmar={conflict ? t("song.groupAnyway") : t("song.group")}
      campoId="cancion-nombre"
      etiqueta={t("song.name")}
      entrada={{ "data-cancion-nombre": "true" }}
      error={error}
      onConfirmar={(name) => onAgrupar(name, conflict)}
      onCancelar={onCancelar}
    />
  );
}
