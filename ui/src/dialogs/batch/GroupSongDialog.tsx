import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Input } from "@/components/ui/input";
import type { SongView } from "@/lib/api/types";
import { DialogError } from "./DialogError";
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
  const [name, setName] = useState("");
  const count = ultima - primera + 1;
  const conflict = conflicto !== null;
  return (
    <DialogFrame
      marca="agrupar"
      ancho={conflict ? "md" : "sm"}
      titulo={t("song.groupTitle")}
      cuerpo={t("song.groupSummary", { count, first: padMemory(primera), last: padMemory(ultima) })}
      consecuencia={
        conflicto ? t("song.conflict", { count: conflicto.length, names: conflicto.map((s) => s.name).join(", ") }) : undefined
      }
      alerta={<DialogError texto={error} />}
      confirmar={conflict ? t("song.groupAnyway") : t("song.group")}
      confirmarDeshabilitado={name.trim() === ""}
      onConfirmar={() => onAgrupar(name, conflict)}
      onCancelar={onCancelar}
    >
      <FieldRow id="cancion-nombre" etiqueta={t("song.name")}>
        <Input id="cancion-nombre" data-cancion-nombre="true" autoComplete="off" value={name} onChange={(e) => setName(e.target.value)} />
      </FieldRow>
    </DialogFrame>
  );
}
