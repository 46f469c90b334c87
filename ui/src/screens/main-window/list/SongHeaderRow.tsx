import { ChevronDown, ChevronRight } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { TableCell, TableRow } from "@/components/ui/table";
import type { SongView } from "@/lib/api/types";
import { pad2 } from "./columns";

export interface SongHeaderRowProps {
  song: SongView;
  plegada: boolean;
  columnas: number;
  onPlegar: (song: SongView) => void;
  onRenombrar?: (song: SongView) => void;
  onDesagrupar?: (song: SongView) => void;
}

const SMALL_BUTTON = "rounded-md px-2 py-1 text-xs text-muted-foreground transition-colors hover:text-foreground";

/**
 * A song's header above its memories. While its song is scrolled through, the list moves its cell
 * down to the top of the scrolling area (`useStuckHeaders`), drawn over its own rows (layer 2), so
 * the cell is positioned and carries no transform of its own.
 */
export const SongHeaderRow = memo(function SongHeaderRow({
  song,
  plegada,
  columnas,
  onPlegar,
  onRenombrar,
  onDesagrupar,
}: SongHeaderRowProps) {
  const { t } = useTranslation();
  const count = song.last - song.first + 1;
  const Chevron = plegada ? ChevronRight : ChevronDown;
  return (
    <TableRow data-cancion={song.id} className="h-group-h border-0 hover:bg-transparent">
      <TableCell colSpan={columnas} className="relative z-[2] rounded-lg bg-elevated px-3 py-0">
        <div className="flex items-center gap-2.5">
          <button
            type="button"
            aria-expanded={!plegada}
            onClick={() => onPlegar(song)}
            className="flex min-w-0 items-center gap-2.5 rounded-md text-left"
          >
            <Chevron aria-hidden="true" className="size-4 shrink-0" />
            <span className="truncate font-medium">{song.name}</span>
            <span className="tabular shrink-0 text-xs text-muted-foreground">
              {t("song.range", { first: pad2(song.first), last: pad2(song.last), count })}
            </span>
          </button>
          <span className="ml-auto flex shrink-0 items-center gap-1">
            {onRenombrar && (
              <button type="button" data-cancion-renombrar={song.id} className={SMALL_BUTTON} onClick={() => onRenombrar(song)}>
                {t("song.rename")}
              </button>
            )}
            {onDesagrupar && (
              <button
                type="button"
                data-cancion-desagrupar={song.id}
                className={SMALL_BUTTON}
                onClick={() => onDesagrupar(song)}
              >
                {t("song.ungroup")}
              </button>
            )}
          </span>
        </div>
      </TableCell>
    </TableRow>
  );
});
