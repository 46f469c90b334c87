import { Cable } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/button";

export interface WelcomeScreenProps {
  onConnect: () => void;
  conectando: boolean;
}

export function WelcomeScreen({ onConnect, conectando }: WelcomeScreenProps) {
  const { t } = useTranslation();
  return (
    <div data-bienvenida="true" className="flex flex-1 flex-col items-center justify-center gap-4 px-pad-x text-center">
      <h1 className="text-xl font-semibold text-foreground">{t("welcome.title")}</h1>
      <p className="max-w-measure text-muted-foreground">{t("welcome.body")}</p>
      <Button size="lg" className="mt-2 rounded-full" data-conectar-pedal="true" disabled={conectando} onClick={onConnect}>
        <Cable />
        {conectando ? t("pedal.connecting") : t("welcome.action")}
      </Button>
    </div>
  );
}
