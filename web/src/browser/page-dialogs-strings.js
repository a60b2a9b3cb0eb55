// Words of the bar that shows a page's boxes.
export const STRINGS = {
  en: {
    alert: "This page says:",
    confirm: "Confirmation asked (answered “Cancel”):",
    prompt: "Text asked (none given):",
    dismiss: "Close",
    stop: "Stop dialogs from this page",
    stopped: "Dialogs from this page are no longer shown.",
  },
  fr: {
    alert: "Cette page affiche :",
    confirm: "Confirmation demandée (réponse : « Annuler ») :",
    prompt: "Texte demandé (aucun fourni) :",
    dismiss: "Fermer",
    stop: "Ne plus afficher les boîtes de cette page",
    stopped: "Les boîtes de cette page ne sont plus affichées.",
  },
  es: {
    alert: "Esta página dice:",
    confirm: "Confirmación pedida (respuesta: «Cancelar»):",
    prompt: "Texto pedido (ninguno dado):",
    dismiss: "Cerrar",
    stop: "No mostrar más cuadros de esta página",
    stopped: "Los cuadros de esta página ya no se muestran.",
  },
  de: {
    alert: "Diese Seite meldet:",
    confirm: "Bestätigung erbeten (Antwort: „Abbrechen“):",
    prompt: "Text erbeten (keiner gegeben):",
    dismiss: "Schließen",
    stop: "Dialoge dieser Seite nicht mehr anzeigen",
    stopped: "Dialoge dieser Seite werden nicht mehr angezeigt.",
  },
  ja: {
    alert: "このページからのメッセージ:",
    confirm: "このページは確認を求めました(「キャンセル」と回答):",
    prompt: "このページは入力を求めました(何も入力されていません):",
    dismiss: "閉じる",
    stop: "このページのダイアログを表示しない",
    stopped: "このページのダイアログは表示されなくなりました。",
  },
};
