import { NoticeBox } from "@/components/ui/notice-box";

/** A refusal shown inside the dialog that caused it, where the user is looking. */
export function DialogError({ texto }: { texto: string | null | undefined }) {
  if (!texto) return null;
  return (
    <NoticeBox variante="error" role="alert" data-dialogo-error="true">
      {texto}
    </NoticeBox>
  );
}
