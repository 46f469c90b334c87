import { forwardRef, type HTMLAttributes, type ReactNode } from "react";
import { CircleAlert } from "lucide-react";
import { mergeClasses } from "@/lib/utils";
import { FieldHelp } from "./field-help";
import { Label } from "./label";

export const errorId = (id: string) => `${id}-error`;

export interface FieldRowProps extends Omit<HTMLAttributes<HTMLDivElement>, "id"> {
  id: string;
  etiqueta: string;
  etiquetaOculta?: boolean;
  etiquetaEnMayuscula?: boolean;
  ayuda?: string | null;
  marcas?: ReactNode;
  error?: string | null;
}

export const FieldRow = forwardRef<HTMLDivElement, FieldRowProps>(function FieldRow(
  { id, etiqueta, etiquetaOculta, etiquetaEnMayuscula, ayuda, marcas, error, className, children, ...rest },
  ref,
) {
  return (
    <div ref={ref} className={mergeClasses("flex flex-col gap-2", className)} {...rest}>
      {etiquetaOculta ? (
        <Label htmlFor={id} className="sr-only">
          {etiqueta}
        </Label>
      ) : (
        <div className="flex min-h-5 flex-wrap items-center gap-x-2 gap-y-1">
          <Label htmlFor={id} className={mergeClasses("whitespace-nowrap", etiquetaEnMayuscula && "uppercase")}>
            {etiqueta}
          </Label>
          {ayuda && <FieldHelp campo={etiqueta} texto={ayuda} />}
          {marcas}
        </div>
      )}
      {children}
      {typeof error === "string" && (
        <p id={errorId(id)} role="alert" data-campo-error="true" className="flex items-start gap-1.5 text-xs text-foreground">
          <CircleAlert aria-hidden="true" className="mt-px size-3.5 shrink-0 text-primary-text" />
          <span>{error}</span>
        </p>
      )}
    </div>
  );
});
