// The Today page's small dialogs: choose a focus, log unplanned work, record a meeting.
import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { TextArea } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { FocusPicker } from './FocusPicker';

export function FocusDialog({ onPick, onClose }: { onPick: (item: Item) => Promise<void>; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const pick = async (item: Item) => {
    setBusy(true);
    try {
      await onPick(item);
    } finally {
      setBusy(false);
    }
  };
  return (
    <ModalDialog title="Escolher foco" onClose={onClose}>
      <FocusPicker onSelect={(item) => void pick(item)} disabled={busy} />
    </ModalDialog>
  );
}

export function WorklogDialog({
  onRecord,
  onClose,
}: {
  onRecord: (text: string) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (!text.trim() || busy) return;
    setBusy(true);
    const done = await onRecord(text.trim());
    setBusy(false);
    if (done) setText('');
  };
  return (
    <ModalDialog title="Trabalho fora do plano" onClose={onClose}>
      <form
        className="create-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextArea label="O que foi feito" value={text} onChange={setText} rows={3} placeholder="O que foi feito?" />
        <div className="form-actions">
          <ModalCommand primary type="submit" disabled={busy || !text.trim()}>
            {t('Registrar')}
          </ModalCommand>
        </div>
      </form>
    </ModalDialog>
  );
}
