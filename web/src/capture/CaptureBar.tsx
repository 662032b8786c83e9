import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent, type MutableRefObject } from 'react';
import { announceDataChanged } from '../api/events';
import { useLocale } from '../i18n/LocaleContext';
import { failureMessage } from '../lists/errors';
import { useNotify } from '../ui/toast';
import { createCapture } from './api';
import clickRecording from './assets/capture-key-clicks-full.wav?url';
import { codeOfCharacter, codeOfKey } from './clicks';
import { KeyboardSound } from './keyboardSound';
import './capture.css';

export const CAPTURE_EVENT = 'orvane:capture';

const CLICKING_KEYS = new Set(['Dead', 'Backspace', 'Delete', 'Enter']);

/** Whether a key press in the box plays its own click (text changes cover the rest). */
export function keyPlaysClick(event: {
  key: string;
  isComposing: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  altGraph: boolean;
}): boolean {
  if (event.isComposing || event.key === 'Process' || event.metaKey) return false;
  if ((event.ctrlKey || event.altKey) && !event.altGraph) return false;
  return [...event.key].length === 1 || CLICKING_KEYS.has(event.key);
}

/** The code a text change clicks for, when it is a typed insertion or deletion. */
export function codeOfTextChange(inputType: string, data: string | null): string | null {
  if (inputType === 'deleteContentBackward') return 'Backspace';
  if (inputType === 'deleteContentForward') return 'Delete';
  if (inputType !== 'insertText' && inputType !== 'insertCompositionText') return null;
  const last = [...(data ?? '')].pop();
  return last === undefined ? null : codeOfCharacter(last);
}

function useKeyboardSound(): MutableRefObject<KeyboardSound | null> {
  const sound = useRef<KeyboardSound | null>(null);
  useEffect(() => {
    const owned = new KeyboardSound(clickRecording);
    sound.current = owned;
    return () => {
      owned.dispose();
      if (sound.current === owned) sound.current = null;
    };
  }, []);
  return sound;
}

export function CaptureBar() {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const box = useRef<HTMLInputElement>(null);
  const sound = useKeyboardSound();
  // Set when a key press already clicked, so the text change it causes stays quiet.
  const clicked = useRef(false);

  useEffect(() => {
    const focus = () => box.current?.focus();
    window.addEventListener(CAPTURE_EVENT, focus);
    return () => window.removeEventListener(CAPTURE_EVENT, focus);
  }, []);

  const play = (code: string) => {
    void sound.current?.playSound(code);
  };

  const submit = async () => {
    const value = text.trim();
    if (!value || sending.current) return;
    sending.current = true;
    setBusy(true);
    try {
      const answer = await createCapture(value);
      setText('');
      announceDataChanged();
      notify(t(answer.duplicate ? 'Já estava na Inbox.' : 'Capturado.'));
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível capturar.', locale), 'error');
    } finally {
      sending.current = false;
      setBusy(false);
      box.current?.focus();
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    clicked.current = false;
    sound.current?.prepareSound();
    const native = event.nativeEvent;
    const plays = keyPlaysClick({
      key: event.key,
      isComposing: native.isComposing,
      metaKey: event.metaKey,
      ctrlKey: event.ctrlKey,
      altKey: event.altKey,
      altGraph: event.getModifierState?.('AltGraph') ?? false,
    });
    if (!plays) return;
    clicked.current = true;
    play(codeOfKey({ code: event.code, key: event.key }));
  };

  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    setText(event.target.value);
    const native = event.nativeEvent as InputEvent;
    if (!clicked.current && typeof native.inputType === 'string') {
      const code = codeOfTextChange(native.inputType, native.data);
      if (code) play(code);
    }
    clicked.current = false;
  };

  const empty = text.trim() === '';
  return (
    <form
      className="capture-bar"
      aria-busy={busy || undefined}
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <span className="capture-prompt" aria-hidden="true">
        ›
      </span>
      <input
        ref={box}
        className="capture-input"
        value={text}
        readOnly={busy}
        placeholder={t('Capturar uma frase…')}
        aria-label={t('Captura rápida')}
        autoComplete="off"
        onChange={onChange}
        onKeyDown={onKeyDown}
        onKeyUp={() => {
          clicked.current = false;
        }}
        onFocus={() => sound.current?.prepareSound()}
        onBlur={() => {
          clicked.current = false;
        }}
      />
      <button type="submit" className="btn btn-small" disabled={busy || empty}>
        {busy ? (
          <>
            <span className="capture-spinner" aria-hidden="true" />
            {t('Capturando…')}
          </>
        ) : (
          t('Capturar')
        )}
      </button>
    </form>
  );
}
