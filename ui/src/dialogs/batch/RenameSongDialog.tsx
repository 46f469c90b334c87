import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Input } from "@/components/ui/input";
import type { SongView } from "@/lib/api/types";
import { DialogError } from "./DialogError";

export interface RenameSongDialogProps {
  song: SongView;
  onRenombrar: (name: string) => void;
  onCancelar: () => void;
  error?: string | null;
}

export function RenameSongDialog({ song, onRenombrar, onCancelar, error }: RenameSongDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(song.name);
  return (
    <DialogFrame
      marca="renombrar-cancion"
      titulo={t("song.renameTitle")}
      alerta={<DialogError texto={error} />}
      confirmar={t("song.renameAction")}
      confirmarDeshabilitado={name.trim() === ""}
      onConfirmar={() => onRenombrar(name)}
      onCancelar={onCancelar}
    >
      <FieldRow id="cancion-nuevo-nombre" etiqueta={t("song.name")}>
        <Input
          id="cancion-nuevo-nombre"
          data-cancion-nombre="true"
          autoComplete="off"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </FieldRow>
    </DialogFrame>
  );
}
