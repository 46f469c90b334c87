import { useTranslation } from "react-i18next";
import type { SongView } from "@/lib/api/types";
import { NameDialog } from "./NameDialog";

export interface RenameSongDialogProps {
  song: SongView;
  onRenombrar: (name: string) => void;
  onCancelar: () => void;
  error?: string | null;
}

export function RenameSongDialog({ song, onRenombrar, onCancelar, error }: RenameSongDialogProps) {
  const { t } = useTranslation();
  return (
    <NameDialog
      marca="renombrar-cancion"
      titulo={t("song.renameTitle")}
      confirmar={t("song.renameAction")}
      campoId="cancion-nuevo-nombre"
      etiqueta={t("song.name")}
      inicial={song.name}
      entrada={{ "data-cancion-nombre": "true" }}
      error={error}
      onConfirmar={onRenombrar}
      onCancelar={onCancelar}
    />
  );
}
