// The one-letter keys of row commands, in both languages, so a letter works whatever
// language the label is shown in.
const COMMAND_KEYS: Record<string, string> = {
  processar: 'p',
  process: 'p',
  promover: 'p',
  promote: 'p',
  concluir: 'x',
  complete: 'x',
  acompanhar: 'f',
  'follow up': 'f',
};

export function commandLabelOf(label: string): string {
  return label.trim().toLocaleLowerCase('pt-BR');
}

export function commandKeyFor(label: string | null | undefined): string | null {
  if (!label) return null;
  return COMMAND_KEYS[commandLabelOf(label)] ?? null;
}
