import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DATA_CHANGED } from '../api/events';
import { deferred } from '../testing/deferred';
import { renderInApp } from '../testing/render';
import { ToastNotifier } from '../ui/toast';
import { CAPTURE_EVENT, CaptureBar, codeOfTextChange, keyPlaysClick } from './CaptureBar';

let answer: ReturnType<typeof deferred<Response>>;
const sent: { url: string; body: unknown }[] = [];

beforeEach(() => {
  sent.length = 0;
  answer = deferred<Response>();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, body: JSON.parse(String(init.body)) });
      return answer.promise;
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

function renderBar(locale = 'en') {
  renderInApp(
    <ToastNotifier>
      <CaptureBar />
    </ToastNotifier>,
    { locale },
  );
  return {
    box: screen.getByRole('textbox', { name: /^(Quick capture|Captura rápida)$/ }) as HTMLInputElement,
    form: document.querySelector('form.capture-bar') as HTMLFormElement,
  };
}

describe('CaptureBar', () => {
  it('sends the trimmed text, is busy meanwhile, then empties the box and says it was a duplicate', async () => {
    const changed = vi.fn();
    window.addEventListener(DATA_CHANGED, changed);
    const { box, form } = renderBar();
    expect(box.placeholder).toBe('Capture a thought…');
    fireEvent.change(box, { target: { value: '  Call the bank  ' } });
    fireEvent.submit(form);
    fireEvent.submit(form);
    expect(sent).toEqual([{ url: '/api/captures', body: { text: 'Call the bank' } }]);
    const button = form.querySelector('button') as HTMLButtonElement;
    expect(form.getAttribute('aria-busy')).toBe('true');
    expect(box.readOnly).toBe(true);
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe('Capturing…');
    expect(form.querySelector('.capture-spinner')).not.toBeNull();

    await act(async () => answer.resolve(json({ duplicate: true })));
    expect(await screen.findByText('Already in the Inbox.')).toBeTruthy();
    expect(box.value).toBe('');
    expect(form.hasAttribute('aria-busy')).toBe(false);
    expect(button.textContent).toBe('Capture');
    expect(document.activeElement).toBe(box);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener(DATA_CHANGED, changed);
  });

  it.each([
    ['en', 'Capture a thought…', 'Capture', 'Captured.'],
    ['pt-BR', 'Capturar uma frase…', 'Capturar', 'Capturado.'],
  ])('in %s a new capture says so', async (locale, placeholder, button, done) => {
    const { box, form } = renderBar(locale);
    expect(box.placeholder).toBe(placeholder);
    expect(form.querySelector('button')?.textContent).toBe(button);
    fireEvent.change(box, { target: { value: 'Buy milk' } });
    fireEvent.submit(form);
    await act(async () => answer.resolve(json({ duplicate: false })));
    expect(await screen.findByText(done)).toBeTruthy();
  });

  it('keeps the text and shows the service’s message when capturing fails', async () => {
    const { box, form } = renderBar();
    fireEvent.change(box, { target: { value: 'Too long' } });
    fireEvent.submit(form);
    await act(async () => answer.resolve(json({ error: 'Texto longo demais.' }, 400)));
    const toast = await screen.findByText(/Texto longo demais|Text too long/);
    expect(toast.className).toContain('toast-error');
    expect(box.value).toBe('Too long');
    expect(box.readOnly).toBe(false);
    expect(document.activeElement).toBe(box);
  });

  it('does nothing with only spaces, and the capture event focuses the box', () => {
    const { box, form } = renderBar();
    fireEvent.change(box, { target: { value: '   ' } });
    expect((form.querySelector('button') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(form);
    expect(sent).toEqual([]);
    expect(document.activeElement).not.toBe(box);
    act(() => void window.dispatchEvent(new CustomEvent(CAPTURE_EVENT)));
    expect(document.activeElement).toBe(box);
  });
});

describe('which keystrokes click', () => {
  const press = (key: string, modifiers: Partial<Parameters<typeof keyPlaysClick>[0]> = {}) =>
    keyPlaysClick({
      key,
      isComposing: false,
      metaKey: false,
      ctrlKey: false,
      altKey: false,
      altGraph: false,
      ...modifiers,
    });

  it.each([
    ['a', {}, true],
    ['😀', {}, true],
    ['Dead', {}, true],
    ['Backspace', {}, true],
    ['Delete', {}, true],
    ['Enter', {}, true],
    ['Shift', {}, false],
    ['ArrowLeft', {}, false],
    ['Tab', {}, false],
    ['a', { isComposing: true }, false],
    ['Process', {}, false],
    ['a', { metaKey: true }, false],
    ['a', { ctrlKey: true }, false],
    ['a', { altKey: true }, false],
    ['@', { ctrlKey: true, altKey: true, altGraph: true }, true],
  ])('key %j with %j: %s', (key, modifiers, plays) => {
    expect(press(key, modifiers)).toBe(plays);
  });

  it.each([
    ['deleteContentBackward', null, 'Backspace'],
    ['deleteContentForward', null, 'Delete'],
    ['insertText', 'olá', 'KeyA'],
    ['insertCompositionText', 'ß', 'ß'],
    ['insertText', '', null],
    ['insertFromPaste', 'long text', null],
    ['deleteByCut', null, null],
  ])('text change %s %j clicks for %j', (inputType, data, code) => {
    expect(codeOfTextChange(inputType, data)).toBe(code);
  });
});
