import { useState, type InputHTMLAttributes, type ReactNode } from "react";
import { DialogFrame, type DialogFrameProps } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Input } from "@/components/ui/input";
import { DialogError } from "./DialogError";

export interface NameDialogProps
  extends Pick<DialogFrameProps, "marca" | "ancho" | "titulo" | "consecuencia" | "confirmar" | "onCancelar"> {
  /** The name field's id, also its label's target. */
  campoId: string;
  etiqueta: string;
  inicial?: string;
  /** The text above the field, drawn from the name as typed. */
  cuerpo?: (nombre: string) => ReactNode;
  /** More attributes of the field's input (its test mark, a length limit). */
  entrada?: InputHTMLAttributes<HTMLInputElement> & { [mark: `data-${string}`]: string };
  sufijo?: (nombre: string) => string;
  error?: string | null;
  /** Confirm stays off while the name is blank. */
  onConfirmar: (nombre: string) => void;
}

/** A dialog that asks for one name: a song's, or the prefix of a batch rename. */
export function NameDialog({ campoId, etiqueta, inicial = "", cuerpo, entrada, sufijo, error, onConfirmar, ...frame }: NameDialogProps) {
  const [nombre, setNombre] = useState(inicial);
  return (
    <DialogFrame
      {...frame}
      cuerpo={cuerpo?.(nombre)}
      alerta={<DialogError texto={error} />}
      confirmarDeshabilitado={nombre.trim() === ""}
      onConfirmar={() => onConfirmar(nombre)}
    >
      <FieldRow id={campoId} etiqueta={etiqueta}>
        <Input
          id={campoId}
          autoComplete="off"
          {...entrada}
          value={nombre}
          sufijo={sufijo?.(nombre)}
          onChange={(e) => setNombre(e.target.value)}
        />
      </FieldRow>
    </DialogFrame>
  );
}
