import { useRef, type HTMLAttributes, type KeyboardEvent } from "react";
import { mergeClasses } from "@/lib/utils";
import { pillClasses, SteadyLabel, stepFor } from "./Tabs";

export interface RadioOption {
  id: string;
  etiqueta: string;
}

export interface RadioGroupProps extends Omit<HTMLAttributes<HTMLDivElement>, "onChange"> {
  opciones: RadioOption[];
  valor: string;
  onChange: (id: string) => void;
  etiqueta: string;
  focoInicial?: boolean;
}

export function RadioGroup({ opciones, valor, onChange, etiqueta, focoInicial, className, ...rest }: RadioGroupProps) {
  const groupRef = useRef<HTMLDivElement>(null);
  const current = Math.max(0, opciones.findIndex((o) => o.id === valor));

  const onKeyDown = (e: KeyboardEvent) => {
    const next = stepFor(e.key, current, opciones.length, true);
    if (next === null) return;
    e.preventDefault();
    const id = opciones[next].id;
    onChange(id);
    // The focus follows the choice once the new choice is drawn.
    requestAnimationFrame(() => {
      groupRef.current?.querySelector<HTMLElement>(`[data-opcion="${CSS.escape(id)}"]`)?.focus();
    });
  };

  return (
    <div
      ref={groupRef}
      role="radiogroup"
      aria-label={etiqueta}
      className={mergeClasses("flex w-full gap-1 rounded-full bg-background p-1", className)}
      {...rest}
    >
      {opciones.map((option) => {
        const on = option.id === valor;
        return (
          <button
            key={option.id}
            type="button"
            role="radio"
            aria-checked={on}
            data-opcion={option.id}
            data-foco-inicial={focoInicial && on ? "true" : undefined}
            tabIndex={on ? 0 : -1}
            className={pillClasses(on, "flex-1")}
            onClick={() => onChange(option.id)}
            onKeyDown={onKeyDown}
          >
            <SteadyLabel text={option.etiqueta} />
          </button>
        );
      })}
    </div>
  );
}
