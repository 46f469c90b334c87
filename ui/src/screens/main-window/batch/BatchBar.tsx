import { useId } from "react";
import { useTranslation } from "react-i18next";
import { isContiguous } from "@/dialogs/batch/batch-rules";
import { Button } from "@/components/ui/button";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/components/ui/tooltip";

export interface BatchBarProps {
  seleccion: readonly number[];
  onLimpiar: () => void;
  onAplicarValor: () => void;
  onReplicar: () => void;
  onRenombrar: () => void;
  onAgrupar: () => void;
}

/** The operations on the whole selection, shown above the list while anything is selected. */
export function BatchBar({ seleccion, onLimpiar, onAplicarValor, onReplicar, onRenombrar, onAgrupar }: BatchBarProps) {
  const { t } = useTranslation();
  const hintId = useId();
  if (seleccion.length === 0) return null;
  const contiguous = isContiguous(seleccion);
  const hint = contiguous ? t("song.groupHint") : t("song.needsContiguous");
  return (
    <div
      role="toolbar"
      aria-label={t("batch.title")}
      data-barra-lote="true"
      className="flex shrink-0 items-center gap-2 border-b bg-elevated px-4 py-2 text-sm"
    >
      <span data-lote-cuenta="true" className="mr-auto font-medium tabular-nums">
        {t("batch.selected", { count: seleccion.length })}
      </span>
      <Button variant="outline" size="sm" data-lote-aplicar="true" onClick={onAplicarValor}>
        {t("batch.applyValue")}
      </Button>
      <Button variant="outline" size="sm" data-lote-replicar="true" onClick={onReplicar}>
        {t("batch.replicate")}
      </Button>
      <Button variant="outline" size="sm" data-lote-renombrar="true" onClick={onRenombrar}>
        {t("batch.rename")}
      </Button>
      <TooltipProvider delayDuration={300}>
        <Tooltip>
          <TooltipTrigger asChild>
            {/* A disabled button gets no pointer events; the wrapper still shows why it is off. */}
            <span className="inline-flex">
              <Button
                variant="outline"
                size="sm"
                data-lote-agrupar="true"
                disabled={!contiguous}
                aria-describedby={hintId}
                onClick={onAgrupar}
              >
                {t("song.group")}
              </Button>
            </span>
          </TooltipTrigger>
          <TooltipContent side="bottom" className="max-w-72 text-xs">
            {hint}
          </TooltipContent>
        </Tooltip>
      </TooltipProvider>
      <span id={hintId} className="sr-only">
        {hint}
      </span>
      <span aria-hidden="true" className="mx-1 h-5 w-px bg-border" />
      <Button variant="ghost" size="sm" data-lote-limpiar="true" onClick={onLimpiar}>
        {t("batch.clear")}
      </Button>
    </div>
  );
}
